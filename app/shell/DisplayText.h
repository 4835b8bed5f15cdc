#pragma once

#include <QString>
#include <optional>
#include <string>

namespace tidewell {

// An engine's or the model's text (UTF-8) as a screen shows it.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
// The same for a text that may be missing.
inline std::optional<QString> qs(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(qs(*text)) : std::nullopt;
}

// What a screen shows in place of a value that is not there.
inline const QString dash = QStringLiteral("\u2014");

} // namespace tidewell
