#pragma once

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

// Values that travel down the widget tree: a value written on a widget is read by that widget
// and everything inside it, until a descendant writes its own. Widgets read the value when they
// draw, so nothing holds a copy that could go stale.
namespace tidewell::ViewEnvironment {

// The event sent to a widget and all its descendants when a value above them changed (or they
// moved under another parent); bound widgets re-apply what they read.
QEvent::Type changeEventType();

// Writes `value` under `key` on `widget` (an empty QVariant removes it) and tells the widget
// and its descendants.
void write(QWidget* widget, const char* key, const QVariant& value);

// The nearest value under `key` on `widget` or its ancestors; empty when none wrote one.
QVariant read(const QWidget* widget, const char* key);

// Sends the change event to `widget` and every widget inside it.
void notifyChanged(QWidget* widget);

// Calls `apply` now and again whenever the environment of `widget` may have changed: a value
// above it was written, or the widget was moved under another parent. The binding lives as long
// as the widget.
void bind(QWidget* widget, std::function<void()> apply);

} // namespace tidewell::ViewEnvironment
