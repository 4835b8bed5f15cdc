#pragma once

#include <atomic>

namespace tidewell {

// Ends the socket exchanges that share it, those in flight and those still to come, once it is
// triggered. The application triggers it at quit: an exchange without a time limit (a pull, a
// log read, a wait on a container) would otherwise keep its worker thread until the process is
// torn down. Every wait of an exchange polls `descriptor()` beside its socket, so a blocked one
// notices at once; the exchange then closes its socket and throws CancellationError.
//
// There is no way back: a triggered cancellation stays triggered for as long as it lives.
class ExchangeCancellation {
public:
    // Throws UnixSocketError::systemCallFailed when the system has no descriptor to spare.
    ExchangeCancellation();
    ~ExchangeCancellation();
    ExchangeCancellation(const ExchangeCancellation&) = delete;
    ExchangeCancellation& operator=(const ExchangeCancellation&) = delete;

    // From any thread, any number of times; the first call is the one that counts.
    void cancel() noexcept;
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    // Throws CancellationError once triggered.
    void throwIfCancelled() const;

    // Readable (at its end of file) from the moment of the first cancel() on, for good. Only to
    // be polled: nobody reads it, so that every exchange sees it readable.
    int descriptor() const noexcept { return readEnd_; }

private:
    std::atomic<bool> cancelled_{false};
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

} // namespace tidewell
