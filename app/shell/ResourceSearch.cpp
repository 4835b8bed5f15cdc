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

} // namespace tidewell::ResourceSearch
