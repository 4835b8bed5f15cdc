#include "fakes/TimeoutRecordingTransport.h"

namespace tidewell::testing {

std::string TimeoutRecordingTransport::send(std::string_view request) const {
    return inner_.send(request);
}

std::string TimeoutRecordingTransport::send(std::string_view request, Timeout timeout) const {
    std::string_view line = request.substr(0, request.find("\r\n"));
    line = line.substr(0, line.rfind(" HTTP/"));
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(Sent{std::string(line), timeout});
    }
    return inner_.send(request, timeout);
}

std::vector<TimeoutRecordingTransport::Sent> TimeoutRecordingTransport::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

} // namespace tidewell::testing
