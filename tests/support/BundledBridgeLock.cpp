#include "BundledBridgeLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace tidewell::testing {

BundledBridgeLock::BundledBridgeLock() {
    const std::string path = TIDEWELL_BINARY_DIR "/bundled-bridge.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int number = errno;
            ::close(fd_);
            throw std::runtime_error("cannot lock " + path + ": " + std::strerror(number));
        }
    }
}

BundledBridgeLock::~BundledBridgeLock() {
    ::close(fd_);
}

} // namespace tidewell::testing
