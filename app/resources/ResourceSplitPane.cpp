#include "ResourceSplitPane.h"

#include "app/shell/AppTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tidewell {

ResourceSplitPane::ResourceSplitPane(QWidget* list, QWidget* inspector, QWidget* parent)
    : QWidget(parent), list_(list), inspector_(inspector) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setParent(this);
    inspector_->setParent(this);
    inspector_->setFixedWidth(inspectorWidth);
    layout->addWidget(list_, 1);
    layout->addWidget(new HairlineRule(Qt::Vertical, this));
    layout->addWidget(inspector_, 0);
}

HairlineRule::HairlineRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    // Half a point wide: a single device pixel is the closest a widget edge can get.
    if (orientation == Qt::Vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

void HairlineRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).hairline);
}

} // namespace tidewell
