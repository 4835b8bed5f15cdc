#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// File URLs as the stack registry stores them, and lexical path clean-up for compose paths.
namespace tidewell::fileurl {

// "file://" followed by the absolute path, percent-encoded byte by byte except for the unreserved
// characters of RFC 3986 and "/".
std::string text(const std::filesystem::path& absolutePath);

// The path of a "file" URL ("file://" or "file://localhost", then an absolute path with valid
// percent escapes); nothing for any other text. A path holding a NUL byte is refused.
std::optional<std::filesystem::path> path(std::string_view urlText);

// The path lexically normalised: "." components and empty components removed, each ".." removed
// with the component before it (a ".." at the root is dropped). No file is looked at. An absolute
// path stays absolute; a trailing "/" is dropped (the root stays "/").
std::filesystem::path standardized(const std::filesystem::path& path);

} // namespace tidewell::fileurl
