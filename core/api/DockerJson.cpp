#include "core/api/DockerJson.h"

namespace tidewell {

namespace {

[[noreturn]] void undecodable() {
    throw DockerAPIError::invalidResponseBody();
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string whose opening quote is at `at`: just past its closing quote. Escapes are
// only stepped over; the reader of the element judges them.
std::size_t pastString(std::string_view body, std::size_t at) {
    for (++at; at < body.size(); ++at) {
        if (body[at] == '\\') {
            ++at;
        } else if (body[at] == '"') {
            return at + 1;
        }
    }
    undecodable();
}

// The end of the value that starts at `at`, found by its brackets and quotes alone. Any byte a
// JSON value can't start with fails here: the tree reader would take a byte order mark at the
// start of an element's own bytes, but not in the middle of a document.
std::size_t pastValue(std::string_view body, std::size_t at) {
    const char first = body[at];
    if (first == '"') {
        return pastString(body, at);
    }
    if (first == '{' || first == '[') {
        std::size_t depth = 0;
        while (at < body.size()) {
            const char c = body[at];
            if (c == '"') {
                at = pastString(body, at);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return at + 1;
            }
            ++at;
        }
        undecodable();
    }
    const bool scalar = first == '-' || (first >= '0' && first <= '9') || first == 't' ||
                        first == 'f' || first == 'n';
    if (!scalar) {
        undecodable();
    }
    while (at < body.size() && body[at] != ',' && body[at] != ']' && body[at] != '\0' &&
           !isSpace(body[at])) {
        ++at;
    }
    return at;
}

} // namespace

void forEachDockerJsonElement(std::string_view body,
                              const std::function<void(std::string_view element)>& onElement) {
    std::size_t at = body.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const auto skipSpace = [&] {
        while (at < body.size() && isSpace(body[at])) {
            ++at;
        }
    };
    const auto next = [&] { return at < body.size() ? body[at] : '\0'; };
    skipSpace();
    if (next() != '[') {
        undecodable();
    }
    ++at;
    skipSpace();
    if (next() == ']') {
        ++at;
    } else {
        while (true) {
            if (at == body.size()) {
                undecodable();
            }
            const std::size_t start = at;
            at = pastValue(body, at);
            onElement(body.substr(start, at - start));
            skipSpace();
            if (next() == ',') {
                ++at;
                skipSpace();
                continue;
            }
            if (next() == ']') {
                ++at;
                break;
            }
            undecodable();
        }
    }
    skipSpace();
    // The tree reader takes a NUL byte for the end of its input.
    if (at != body.size() && body[at] != '\0') {
        undecodable();
    }
}

} // namespace tidewell
