#include "SelectableResourceRow.h"

#include "app/shell/AppTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

namespace tidewell {
namespace {

class RowSelectButtonAccessible : public QAccessibleWidget {
public:
    explicit RowSelectButtonAccessible(RowSelectButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<RowSelectButton*>(widget())->isSelected();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return widget()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* rowButtonAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("tidewell::RowSelectButton")) {
        return new RowSelectButtonAccessible(static_cast<RowSelectButton*>(object));
    }
    return nullptr;
}

} // namespace

RowSelectButton::RowSelectButton(QWidget* content, QWidget* parent) : QAbstractButton(parent) {
    // Qt keeps its accessibility factories for the whole process; adding ours once suffices.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rowButtonAccessibility);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(this);
    // Clicks on the content land on the button, so the whole area selects.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void RowSelectButton::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize RowSelectButton::sizeHint() const {
    return layout()->sizeHint();
}

QSize RowSelectButton::minimumSizeHint() const {
    return QSize(0, 0);
}

void RowSelectButton::paintEvent(QPaintEvent*) {
    // Borderless: the content draws itself, the row draws the background.
}

bool RowSelectButton::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

SelectableResourceRow::SelectableResourceRow(bool isSelected, const QString& accessibilityLabel,
                                             std::function<void()> action, QWidget* content,
                                             QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), selected_(isSelected) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);

    button_ = new RowSelectButton(content, this);
    button_->setAccessibleName(accessibilityLabel);
    button_->setSelected(isSelected);
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(9);
    layout->addWidget(button_, 1);
    for (QWidget* rowAction : actions) {
        rowAction->setParent(this);
        layout->addWidget(rowAction, 0, Qt::AlignVCenter);
    }
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

void SelectableResourceRow::setSelected(bool selected) {
    selected_ = selected;
    button_->setSelected(selected);
    update();
}

QColor SelectableResourceRow::rowBackground(const AppTheme& theme, bool isSelected,
                                            bool isHovered) {
    if (isSelected) {
        return theme.accent;
    }
    if (isHovered) {
        return theme.rowHover;
    }
    return Qt::transparent;
}

QColor SelectableResourceRow::rowBackground() const {
    return rowBackground(AppTheme::of(this), selected_, hovered_);
}

void SelectableResourceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppTheme theme = AppTheme::of(this);
    painter.fillRect(rect(), rowBackground(theme, selected_, hovered_));
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.hairline);
}

void SelectableResourceRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SelectableResourceRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace tidewell
