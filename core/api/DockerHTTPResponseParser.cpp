#include "core/api/DockerHTTPResponseParser.h"

#include "core/support/Text.h"

#include <cstring>
#include <limits>
#include <optional>

namespace tidewell::DockerHTTPResponseParser {

namespace {

using Kind = DockerHTTPParseError::Kind;

[[noreturn]] void fail(Kind kind) {
    throw DockerHTTPParseError(kind);
}

// The second piece of the status line, split at single spaces with empty pieces dropped.
std::string_view statusCodePiece(std::string_view line) {
    std::size_t position = line.find_first_not_of(' ');
    if (position == std::string_view::npos) {
        fail(Kind::invalidStatusLine);
    }
    position = line.find(' ', position);
    if (position == std::string_view::npos) {
        fail(Kind::invalidStatusLine);
    }
    position = line.find_first_not_of(' ', position);
    if (position == std::string_view::npos) {
        fail(Kind::invalidStatusLine);
    }
    const std::size_t end = line.find(' ', position);
    return line.substr(position, end == std::string_view::npos ? end : end - position);
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

std::string lowercasedName(std::string_view name) {
    if (!isAscii(name)) {
        return text::lowercased(name);
    }
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void parseHeaderLine(std::string_view line, std::map<std::string, std::string>& headers) {
    if (line.empty()) {
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        fail(Kind::invalidHeader);
    }
    std::string name = lowercasedName(text::trimWhitespaceAndNewlines(line.substr(0, colon)));
    if (name.empty()) {
        fail(Kind::invalidHeader);
    }
    headers.insert_or_assign(std::move(name),
                             text::trimWhitespaceAndNewlines(line.substr(colon + 1)));
}

bool containsChunked(std::string_view value) {
    return lowercasedName(value).find("chunked") != std::string::npos;
}

// Walks a chunked body, handing each chunk's data to `take` in order; throws at the first fault.
// The data of a chunk always lies after everything handed over before it, so `take` may move it
// left within the same buffer.
template <typename Take> void walkChunks(std::string_view body, Take take) {
    const std::size_t count = body.size();
    std::size_t position = 0;
    for (;;) {
        if (count < 2 || position > count - 2) {
            fail(Kind::invalidChunkedBody);
        }
        // The first CR LF whose CR lies within [position, count - 2].
        std::size_t lineEnd = std::string_view::npos;
        for (std::size_t at = position; at <= count - 2;) {
            const void* found = std::memchr(body.data() + at, '\r', count - 1 - at);
            if (found == nullptr) {
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(found) - body.data());
            if (body[at + 1] == '\n') {
                lineEnd = at;
                break;
            }
            ++at;
        }
        if (lineEnd == std::string_view::npos) {
            fail(Kind::invalidChunkedBody);
        }
        const std::string_view sizeLine = body.substr(position, lineEnd - position);
        if (sizeLine.empty() || !isAscii(sizeLine)) {
            fail(Kind::invalidChunkedBody);
        }
        // The first non-empty piece between ";" separators; extensions after it are ignored.
        const std::size_t pieceStart = sizeLine.find_first_not_of(';');
        if (pieceStart == std::string_view::npos) {
            fail(Kind::invalidChunkedBody);
        }
        const std::size_t pieceEnd = sizeLine.find(';', pieceStart);
        const auto size = text::parseInteger(
            sizeLine.substr(pieceStart,
                            pieceEnd == std::string_view::npos ? pieceEnd : pieceEnd - pieceStart),
            16);
        if (!size || *size < 0) {
            fail(Kind::invalidChunkedBody);
        }
        if (*size == 0) {
            return;
        }
        const std::size_t dataStart = lineEnd + 2;
        const auto length = static_cast<std::uint64_t>(*size);
        // Data and its CR LF must lie inside the body (written so that nothing can overflow).
        if (dataStart > count || length > count - dataStart || count - dataStart - length < 2) {
            fail(Kind::invalidChunkedBody);
        }
        const std::size_t dataEnd = dataStart + static_cast<std::size_t>(length);
        if (body[dataEnd] != '\r' || body[dataEnd + 1] != '\n') {
            fail(Kind::invalidChunkedBody);
        }
        take(dataStart, static_cast<std::size_t>(length));
        position = dataEnd + 2;
    }
}

bool isChunked(const DockerHTTPResponse& response) {
    const auto encoding = response.headers.find("transfer-encoding");
    return encoding != response.headers.end() && containsChunked(encoding->second);
}

} // namespace

namespace {

// Reads the status line and headers into `response`; the offset where the body starts.
std::size_t parseHead(std::string_view data, DockerHTTPResponse& response) {
    const std::size_t terminator = data.find("\r\n\r\n");
    if (terminator == std::string_view::npos) {
        fail(Kind::missingHeaderTerminator);
    }
    const std::string_view head = data.substr(0, terminator);
    if (!text::isValidUtf8(head)) {
        fail(Kind::invalidHeaderEncoding);
    }

    std::size_t lineStart = 0;
    bool first = true;
    for (;;) {
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        const std::string_view line = head.substr(
            lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
        if (first) {
            const auto code = text::parseInteger(statusCodePiece(line), 10);
            if (!code) {
                fail(Kind::invalidStatusCode);
            }
            response.statusCode = *code;
            first = false;
        } else {
            parseHeaderLine(line, response.headers);
        }
        if (lineEnd == std::string_view::npos) {
            break;
        }
        lineStart = lineEnd + 2;
    }

    return terminator + 4;
}

} // namespace

DockerHTTPResponse parse(std::string_view data) {
    DockerHTTPResponse response;
    const std::string_view body = data.substr(parseHead(data, response));
    if (isChunked(response)) {
        response.body = decodeChunkedBody(body);
    } else {
        response.body.assign(body);
    }
    return response;
}

DockerHTTPResponse parseInPlace(std::string&& data) {
    DockerHTTPResponse response;
    const std::size_t bodyStart = parseHead(data, response);
    if (isChunked(response)) {
        // Each chunk's data moves left over the head and the size lines before it; nothing still
        // to be read is ever overwritten.
        char* bytes = data.data();
        std::size_t write = 0;
        walkChunks(std::string_view(data).substr(bodyStart),
                   [&](std::size_t start, std::size_t length) {
                       std::memmove(bytes + write, bytes + bodyStart + start, length);
                       write += length;
                   });
        data.resize(write);
    } else {
        data.erase(0, bodyStart);
    }
    response.body = std::move(data);
    return response;
}

std::string decodeChunkedBody(std::string_view body) {
    std::string result;
    result.reserve(body.size());
    walkChunks(body, [&](std::size_t start, std::size_t length) {
        result.append(body.data() + start, length);
    });
    return result;
}

} // namespace tidewell::DockerHTTPResponseParser
