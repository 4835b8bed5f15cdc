#pragma once

#include <QString>
#include <string>

namespace tidewell {

// An engine's or the model's text (UTF-8) as a screen shows it.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// What a screen shows in place of a value that is not there.
inline const QString dash = QStringLiteral("\u2014");

} // namespace tidewell
