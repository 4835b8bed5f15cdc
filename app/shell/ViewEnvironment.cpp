#include "ViewEnvironment.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace tidewell::ViewEnvironment {
namespace {

class EnvironmentBinding : public QObject {
public:
    EnvironmentBinding(QWidget* widget, std::function<void()> apply)
        : QObject(widget), widget_(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return false;
        }
        if (event->type() == changeEventType() || event->type() == QEvent::Show) {
            // Showing catches a subtree that moved under a widget that binds nothing itself.
            apply_();
        } else if (event->type() == QEvent::ParentChange) {
            // A move brings a new environment to the whole subtree, not only to this widget.
            notifyChanged(widget_);
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> apply_;
};

} // namespace

QEvent::Type changeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void write(QWidget* widget, const char* key, const QVariant& value) {
    widget->setProperty(key, value);
    notifyChanged(widget);
}

QVariant read(const QWidget* widget, const char* key) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        QVariant value = w->property(key);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

void notifyChanged(QWidget* widget) {
    QList<QPointer<QWidget>> targets{widget};
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        targets.append(child);
    }
    for (const QPointer<QWidget>& target : targets) {
        if (target) {
            QEvent event(changeEventType());
            QCoreApplication::sendEvent(target, &event);
        }
    }
}

void bind(QWidget* widget, std::function<void()> apply) {
    apply();
    new EnvironmentBinding(widget, std::move(apply));
}

} // namespace tidewell::ViewEnvironment
