#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared across the core. All text is UTF-8 in std::string; these functions work on
// Unicode scalars, so a multi-byte space separator or line separator is treated like its ASCII
// counterpart.
namespace tidewell::text {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, every ill-formed sequence replaced with U+FFFD (maximal subparts, as
// the Unicode standard recommends).
std::string decodeUtf8Lossy(std::string_view bytes);

// Line-break characters: LF, VT, FF, CR, U+0085, U+2028, U+2029.
bool isNewline(char32_t scalar);
// White space in the narrow sense: tab and the Unicode space separators (category Zs).
bool isWhitespace(char32_t scalar);
// White space and line breaks: the narrow white space, the line-break characters and every other
// separator (categories Zl and Zp).
bool isWhitespaceOrNewline(char32_t scalar);

// Removes narrow white space (tab, space separators) from both ends; line breaks stay.
std::string trimWhitespace(std::string_view text);
// Removes white space and line breaks from both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

// Splits at every line-break character (a CR LF pair counts once) and drops empty lines.
std::vector<std::string> splitLines(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters). Ill-formed bytes count
// as they would after lossy decoding.
std::size_t characterCount(std::string_view text);

// Full Unicode lower-casing (root locale).
std::string lowercased(std::string_view text);

// Decodes the scalar at `offset` and advances it; ill-formed input yields U+FFFD and advances by
// the maximal subpart. Exposed for parsers that walk text scalar by scalar.
char32_t nextScalar(std::string_view text, std::size_t& offset);

// Appends the UTF-8 encoding of one scalar.
void appendUtf8(std::string& out, char32_t scalar);

// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// The value of one digit in the given radix (2 to 36, letters in either case above 9), or -1.
int digitValue(char c, int radix);

// A signed 64-bit integer in the given radix (2 to 36): an optional "+" or "-", then one or more
// digits (letters in either case above 9) and nothing else. Overflow gives nothing.
std::optional<std::int64_t> parseInteger(std::string_view text, int radix = 10);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

} // namespace tidewell::text
