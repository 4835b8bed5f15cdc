#include "core/api/DockerAPIClient.h"

#include "core/api/CancellationError.h"
#include "core/api/DockerHTTPResponseParser.h"
#include "core/api/PercentEncoding.h"
#include "core/api/UnixSocketError.h"
#include "core/api/UnixSocketTransport.h"
#include "core/support/StrictJson.h"
#include "core/support/Text.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace tidewell {

namespace {

constexpr std::size_t kMaxPlainMessageCharacters = 500;

} // namespace

void sleepUnlessStopped(std::chrono::nanoseconds delay, std::stop_token stop) {
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + delay;
    // Nothing notifies `wake`: the wait ends at the deadline or as soon as a stop is requested.
    wake.wait_until(lock, stop, deadline, [] { return false; });
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

DockerAPIClient::DockerAPIClient(std::string socketPath, DockerRetryPolicy retryPolicy,
                                 DockerRetrySleep sleep, DockerAnswerLimits answerLimits)
    : DockerAPIClient(std::make_shared<UnixSocketTransport>(std::move(socketPath)), retryPolicy,
                      std::move(sleep), answerLimits) {}

DockerAPIClient::DockerAPIClient(std::shared_ptr<const DockerAPITransport> transport,
                                 DockerRetryPolicy retryPolicy, DockerRetrySleep sleep,
                                 DockerAnswerLimits answerLimits)
    : transport_(std::move(transport)), retryPolicy_(retryPolicy),
      sleep_(sleep ? std::move(sleep) : DockerRetrySleep(sleepUnlessStopped)),
      answerLimits_(answerLimits) {}

std::string DockerAPIClient::requestBytes(std::string_view method, std::string_view path,
                                          std::optional<std::string_view> body) {
    std::string bytes;
    bytes.reserve(128 + path.size() + (body ? body->size() : 0));
    bytes.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
    bytes.append("Host: localhost\r\nConnection: close\r\nAccept: application/json");
    if (body) {
        bytes.append("\r\nContent-Type: application/json\r\nContent-Length: ");
        bytes.append(std::to_string(body->size()));
    }
    bytes.append("\r\n\r\n");
    if (body) {
        bytes.append(*body);
    }
    return bytes;
}

DockerHTTPResponse DockerAPIClient::request(std::string_view method, std::string_view path,
                                            std::optional<std::string_view> body, Timeout timeout,
                                            DockerAnswerKind kind) const {
    std::string answer =
        transport_->sendBounded(requestBytes(method, path, body), timeout, answerLimits_.of(kind));
    DockerHTTPResponse response = DockerHTTPResponseParser::parseInPlace(std::move(answer));
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw DockerAPIError::httpStatus(response.statusCode, failureMessage(response.body));
    }
    return response;
}

DockerHTTPResponse DockerAPIClient::request(std::string_view path) const {
    return request("GET", path, std::nullopt, quickTimeout, DockerAnswerKind::listing);
}

bool DockerAPIClient::isTransient(const std::exception& error) {
    const auto* socketError = dynamic_cast<const UnixSocketError*>(&error);
    if (socketError == nullptr) {
        return false;
    }
    switch (socketError->kind()) {
    case UnixSocketError::Kind::timedOut:
        return true;
    case UnixSocketError::Kind::pathTooLong:
        return false;
    case UnixSocketError::Kind::systemCallFailed:
        switch (socketError->errorNumber()) {
        case EINTR:
        case EPIPE:
        case EAGAIN:
        case ECONNRESET:
        case ENOTCONN:
        case ECONNREFUSED:
            return true;
        default:
            return false;
        }
    }
    return false;
}

DockerHTTPResponse DockerAPIClient::requestWithRetry(std::string_view path,
                                                     std::stop_token stop) const {
    for (std::int64_t attempt = 0;; ++attempt) {
        try {
            return request("GET", path, std::nullopt, quickTimeout, DockerAnswerKind::listing);
        } catch (const UnixSocketError& error) {
            if (attempt + 1 >= retryPolicy_.maxAttempts || !isTransient(error)) {
                throw;
            }
        }
        sleep_(retryPolicy_.delay, stop);
    }
}

std::string DockerAPIClient::pathEncoded(std::string_view text) {
    return percentEncode(text);
}

std::optional<std::string> DockerAPIClient::failureMessage(std::string_view body) {
    try {
        const json::Json document = json::parse(body);
        json::requireObject(document);
        if (auto message = json::optionalString(document, "message")) {
            std::string trimmed = text::trimWhitespaceAndNewlines(*message);
            if (!trimmed.empty()) {
                return trimmed;
            }
        }
    } catch (const json::JsonDecodeError&) {
        // Not the engine's JSON error shape: fall back to the body as text.
    } catch (const json::Json::exception&) {
    }
    std::string plain = text::trimWhitespaceAndNewlines(text::decodeUtf8Lossy(body));
    if (!plain.empty() && text::characterCount(plain) <= kMaxPlainMessageCharacters) {
        return plain;
    }
    return std::nullopt;
}

} // namespace tidewell
