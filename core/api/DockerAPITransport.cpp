#include "core/api/DockerAPITransport.h"

#include "core/api/DockerAnswerTooLargeError.h"

namespace tidewell {

std::string DockerAPITransport::sendBounded(std::string_view request, Timeout timeout,
                                            std::size_t answerLimit) const {
    std::string answer = send(request, timeout);
    if (answer.size() > answerLimit) {
        throw DockerAnswerTooLargeError(answerLimit);
    }
    return answer;
}

} // namespace tidewell
