#pragma once

#include "core/compose/ContainerGroup.h"

#include <QString>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The rule by which every list keeps the entries that match the window's search text.
namespace ResourceSearch {

// True when the query, trimmed of white space and line breaks, is empty, or when one of the
// fields (absent and empty ones skipped) contains it, letter case ignored (marks are not).
bool matches(const QString& query, std::initializer_list<std::optional<QString>> fields);
bool matches(const QString& query, std::initializer_list<std::optional<std::string>> fields);

// Each group with only its containers that match by name, image, id, Compose service or
// Compose project; groups left empty are dropped; order is kept.
std::vector<ContainerGroup> containerGroups(const std::vector<ContainerGroup>& groups,
                                            const QString& query);

} // namespace ResourceSearch

} // namespace tidewell
