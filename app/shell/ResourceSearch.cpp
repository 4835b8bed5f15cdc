#include "ResourceSearch.h"

#include "core/support/Text.h"

namespace tidewell::ResourceSearch {
namespace {

QString trimmedQuery(const QString& query) {
    return QString::fromStdString(text::trimWhitespaceAndNewlines(query.toStdString()));
}

bool fieldContains(const QString& field, const QString& needle) {
    return !field.isEmpty() && field.contains(needle, Qt::CaseInsensitive);
}

} // namespace

bool matches(const QString& query, std::initializer_list<std::optional<QString>> fields) {
    const QString needle = trimmedQuery(query);
    if (needle.isEmpty()) {
        return true;
    }
    for (const std::optional<QString>& field : fields) {
        if (field && fieldContains(*field, needle)) {
            return true;
        }
    }
    return false;
}

bool matches(const QString& query, std::initializer_list<std::optional<std::string>> fields) {
    const QString needle = trimmedQuery(query);
    if (needle.isEmpty()) {
        return true;
    }
    for (const std::optional<std::string>& field : fields) {
        if (field && fieldContains(QString::fromStdString(*field), needle)) {
            return true;
        }
    }
    return false;
}

std::vector<ContainerGroup> containerGroups(const std::vector<ContainerGroup>& groups,
                                            const QString& query) {
    std::vector<ContainerGroup> result;
    for (const ContainerGroup& group : groups) {
        ContainerGroup kept{.project = group.project, .containers = {}};
        for (const DockerContainerSummary& container : group.containers) {
            if (matches(query, {std::optional<std::string>(container.name()), container.image,
                                std::optional<std::string>(container.id),
                                container.composeService(), container.composeProject()})) {
                kept.containers.push_back(container);
            }
        }
        if (!kept.containers.empty()) {
            result.push_back(std::move(kept));
        }
    }
    return result;
}

} // namespace tidewell::ResourceSearch
