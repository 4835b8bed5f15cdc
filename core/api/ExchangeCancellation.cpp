#include "core/api/ExchangeCancellation.h"

#include "core/api/CancellationError.h"
#include "core/api/UnixSocketError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tidewell {

ExchangeCancellation::ExchangeCancellation() {
    // A pipe whose writing end is closed to trigger: its reading end then polls readable for
    // good, whoever polls it and however often, and closing can neither block nor fill up.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw UnixSocketError::systemCallFailed(errno);
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

ExchangeCancellation::~ExchangeCancellation() {
    if (!cancelled()) {
        ::close(writeEnd_);
    }
    ::close(readEnd_);
}

void ExchangeCancellation::cancel() noexcept {
    if (!cancelled_.exchange(true, std::memory_order_acq_rel)) {
        ::close(writeEnd_);
    }
}

void ExchangeCancellation::throwIfCancelled() const {
    if (cancelled()) {
        throw CancellationError();
    }
}

} // namespace tidewell
