#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tidewell::test {

// A left click at `position` in `root`'s coordinates, delivered to the widget under it the way
// the window system would (an ignored press travels up to the parents).
inline void clickAt(QWidget* root, QPoint position) {
    QWidget* target = root->childAt(position);
    if (target == nullptr) {
        target = root;
    }
    const QPointF local = target->mapFrom(root, position);
    const QPointF global = root->mapToGlobal(QPointF(position));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Return pressed and released in `widget`.
inline void pressReturn(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace tidewell::test
