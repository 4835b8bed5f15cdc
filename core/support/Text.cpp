#include "core/support/Text.h"

#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tidewell::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes one scalar; returns false for an ill-formed sequence, with `length` set to the
// maximal subpart that must be replaced by one U+FFFD.
bool decodeOne(std::string_view text, std::size_t offset, char32_t& scalar, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const std::size_t available = text.size() - offset;
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        scalar = lead;
        length = 1;
        return true;
    }
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (inRange(lead, 0xC2, 0xDF)) {
        needed = 1;
        value = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (inRange(lead, 0xF0, 0xF4)) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        length = 1;
        return false;
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        if (i >= available) {
            length = i;
            return false;
        }
        const unsigned char next = byte(i);
        const bool ok = i == 1 ? inRange(next, low, high) : inRange(next, 0x80, 0xBF);
        if (!ok) {
            length = i;
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    scalar = value;
    length = needed + 1;
    return true;
}

template <typename Predicate> std::string trimBy(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!drop(nextScalar(text, next))) {
            break;
        }
        begin = next;
    }
    // Walk forward once more to find the end of the last scalar that is kept.
    std::size_t end = begin;
    std::size_t offset = begin;
    while (offset < text.size()) {
        const char32_t scalar = nextScalar(text, offset);
        if (!drop(scalar)) {
            end = offset;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace

char32_t nextScalar(std::string_view text, std::size_t& offset) {
    char32_t scalar = 0;
    std::size_t length = 0;
    const bool ok = decodeOne(text, offset, scalar, length);
    offset += length;
    return ok ? scalar : kReplacement;
}

void appendUtf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // ASCII runs are the common case in engine answers.
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        char32_t scalar = 0;
        std::size_t length = 0;
        if (!decodeOne(bytes, offset, scalar, length)) {
            return false;
        }
        offset += length;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t start = offset;
        char32_t scalar = 0;
        std::size_t length = 0;
        if (decodeOne(bytes, offset, scalar, length)) {
            out.append(bytes.substr(start, length));
        } else {
            appendUtf8(out, kReplacement);
        }
        offset += length;
    }
    return out;
}

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c) {
    if (c == 0x09 || c == 0x20) {
        return true;
    }
    if (c < 0x80) {
        return false;
    }
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
    if (isWhitespace(c) || isNewline(c)) {
        return true;
    }
    if (c < 0x80) {
        return false;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimWhitespace(std::string_view text) {
    return trimBy(text, isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return trimBy(text, isWhitespaceOrNewline);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t scalarStart = offset;
        const char32_t scalar = nextScalar(text, offset);
        if (!isNewline(scalar)) {
            continue;
        }
        if (scalarStart > lineStart) {
            lines.emplace_back(text.substr(lineStart, scalarStart - lineStart));
        }
        if (scalar == '\r' && offset < text.size() && text[offset] == '\n') {
            ++offset;
        }
        lineStart = offset;
    }
    if (lineStart < text.size()) {
        lines.emplace_back(text.substr(lineStart));
    }
    return lines;
}

std::size_t characterCount(std::string_view text) {
    const std::string decoded = decodeUtf8Lossy(text);
    bool ascii = true;
    for (const char c : decoded) {
        // CR LF is one character; every other ASCII byte is one on its own.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return decoded.size();
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(decoded);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return static_cast<std::size_t>(unicode.countChar32());
    }
    breaks->setText(unicode);
    std::size_t count = 0;
    for (int32_t position = breaks->next(); position != icu::BreakIterator::DONE;
         position = breaks->next()) {
        ++count;
    }
    return count;
}

std::string lowercased(std::string_view text) {
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(decodeUtf8Lossy(text));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

int digitValue(char c, int radix) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'z') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
        value = c - 'A' + 10;
    }
    return value < radix ? value : -1;
}

std::optional<std::int64_t> parseInteger(std::string_view text, int radix) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the smallest value fits.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        const int digit = digitValue(c, radix);
        if (digit < 0) {
            return std::nullopt;
        }
        if (value < (lowest + digit) / radix) {
            return std::nullopt;
        }
        value = value * radix - digit;
    }
    if (!negative) {
        if (value == lowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace tidewell::text
