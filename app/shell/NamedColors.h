#pragma once

#include <QColor>

// The few fixed colours that mark a state (ready, starting, warning, failure, destructive) and the
// count tiles, the same in both appearances.
namespace tidewell::NamedColors {

inline QColor green() {
    return QColor(52, 199, 89);
}
inline QColor blue() {
    return QColor(10, 132, 255);
}
inline QColor yellow() {
    return QColor(255, 204, 0);
}
inline QColor orange() {
    return QColor(255, 149, 0);
}
inline QColor red() {
    return QColor(255, 59, 48);
}
inline QColor purple() {
    return QColor(191, 90, 242);
}
inline QColor teal() {
    return QColor(48, 176, 199);
}
inline QColor grey() {
    return QColor(142, 142, 147);
}

} // namespace tidewell::NamedColors
