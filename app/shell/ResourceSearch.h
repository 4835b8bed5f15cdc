#pragma once

#include <QString>
#include <initializer_list>
#include <optional>
#include <string>

namespace tidewell {

// The rule by which every list keeps the entries that match the window's search text.
namespace ResourceSearch {

// True when the query, trimmed of white space and line breaks, is empty, or when one of the
// fields (absent and empty ones skipped) contains it, letter case ignored (marks are not).
bool matches(const QString& query, std::initializer_list<std::optional<QString>> fields);
bool matches(const QString& query, std::initializer_list<std::optional<std::string>> fields);

} // namespace ResourceSearch

} // namespace tidewell
