#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Percent-encodes text for one segment of an Engine API path or one query value, byte by byte:
// ASCII letters and digits and "-", ".", "_", "~" (RFC 3986's unreserved characters) stay; every
// other byte becomes "%" and two upper-case hexadecimal digits. A "/", "?", "#", "%" or a line
// break can therefore never change the path, add a query or start a header.
// `alsoKeep` names further ASCII characters that stay as they are (a file URL keeps its "/").
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});

} // namespace tidewell
