#include "DashboardSidebar.h"

#include "AppTheme.h"
#include "LucideIcon.h"
#include "TextStyle.h"
#include "app/platform/UserDefaults.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProjectDiscovery.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tidewell {

using TextStyle::Weight;

namespace {

QLabel* sectionLabel(const QString& title, int extraTop, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::system(11, Weight::semibold));
    label->setContentsMargins(8, 7 + extraTop, 8, 5);
    AppTheme::bind(label, [label](const AppTheme& theme) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.textTertiary);
        label->setPalette(palette);
    });
    return label;
}

// A count whose digits all take the width of the widest one, so that a badge keeps its width
// and does not jitter while it counts ("11" is as wide as "88").
class BadgeLabel : public QLabel {
public:
    explicit BadgeLabel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("badge"));
        setTextFormat(Qt::PlainText);
    }

    QSize sizeHint() const override {
        return {static_cast<int>(std::ceil(advance(text()))), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF metrics(font());
        const double digit = digitWidth();
        double x = width() - advance(text());
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        for (const QChar c : text()) {
            const double own = metrics.horizontalAdvance(c);
            const double cell = c.isDigit() ? digit : own;
            painter.drawText(QPointF(x + (cell - own) / 2, baseline), QString(c));
            x += cell;
        }
    }

private:
    double digitWidth() const {
        const QFontMetricsF metrics(font());
        double widest = 0;
        for (char c = '0'; c <= '9'; ++c) {
            widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(c)));
        }
        return widest;
    }

    double advance(const QString& text) const {
        const QFontMetricsF metrics(font());
        double total = 0;
        for (const QChar c : text) {
            total += c.isDigit() ? digitWidth() : metrics.horizontalAdvance(c);
        }
        return total;
    }
};

// A row reads as a button that can be selected, and says whether it is.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SidebarRow* row) : QAccessibleWidget(row, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<SidebarRow*>(widget())->isSelected();
        state.focusable = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return widget()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            emit static_cast<SidebarRow*>(widget())->clicked();
        }
    }
};

QAccessibleInterface* sidebarRowAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("tidewell::SidebarRow")) {
        return new SidebarRowAccessible(static_cast<SidebarRow*>(object));
    }
    return nullptr;
}

} // namespace

// ---- SidebarRow ----

SidebarRow::SidebarRow(DashboardDestination destination, QWidget* parent)
    : QWidget(parent), destination_(destination) {
    // Qt keeps its accessibility factories for the whole process; adding ours once suffices.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sidebarRowAccessibility);
        return true;
    }();
    (void)factoryInstalled;
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab, chosen with Space or Return; a click does not take the focus away.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(dashboard::sidebarTitle(destination));

    icon_ = new LucideIcon(dashboard::sidebarIcon(destination), this);
    icon_->setFixedSize(14, 14);
    title_ = new QLabel(dashboard::sidebarTitle(destination), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TextStyle::system(13));
    badgeLabel_ = new BadgeLabel(this);
    QFont badgeFont = TextStyle::system(11, Weight::medium);
    badgeLabel_->setFont(badgeFont);
    badgeLabel_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addSpacing(4);
    layout->addWidget(badgeLabel_, 0, Qt::AlignVCenter);
    AppTheme::bind(this, [this](const AppTheme&) { refreshColours(); });
}

void SidebarRow::setBadge(const QString& badge) {
    if (badge == badge_) {
        return;
    }
    badge_ = badge;
    badgeLabel_->setText(badge);
    badgeLabel_->setVisible(!badge.isEmpty());
}

void SidebarRow::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    refreshColours();
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SidebarRow::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    update();
}

void SidebarRow::refreshColours() {
    const AppTheme theme = AppTheme::of(this);
    const QColor foreground = selected_ ? QColor(Qt::white) : theme.textPrimary;
    icon_->setColor(foreground);
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, foreground);
    title_->setPalette(titlePalette);
    QPalette badgePalette = badgeLabel_->palette();
    badgePalette.setColor(QPalette::WindowText,
                          selected_ ? TextStyle::withOpacity(Qt::white, 0.78) : theme.textTertiary);
    badgeLabel_->setPalette(badgePalette);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    const AppTheme theme = AppTheme::of(this);
    QColor fill = selected_ ? theme.accent : hovered_ ? theme.rowHover : QColor(Qt::transparent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() != 0) {
        painter.fillPath(TextStyle::continuousRoundedRect(QRectF(rect()), 8), fill);
    }
    if (hasFocus() && keyboardFocus_) {
        // The keyboard's place: a ring in the accent, white on the accent-filled row.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.strokePath(TextStyle::continuousRoundedRect(ring, 7),
                           QPen(selected_ ? QColor(Qt::white) : theme.accent, 2));
    }
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) {
            emit clicked();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void SidebarRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        keyboardFocus_ = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // Given back as it was when the window or a menu took it.
        break;
    default:
        keyboardFocus_ = false;
        break;
    }
    update();
}

void SidebarRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        keyboardFocus_ = false;
    }
    update();
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void SidebarRow::enterEvent(QEnterEvent*) {
    emit entered();
}

void SidebarRow::leaveEvent(QEvent*) {
    emit left();
}

// ---- DashboardSidebar ----

DashboardSidebar::DashboardSidebar(RuntimeViewModel& model, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), model_(model), defaults_(defaults) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 0);
    layout->setSpacing(0);

    layout->addWidget(sectionLabel(QStringLiteral("Docker"), 0, this));
    auto addRow = [&](DashboardDestination destination) {
        auto* row = new SidebarRow(destination, this);
        rows_[destination] = row;
        layout->addWidget(row);
        connect(row, &SidebarRow::clicked, this, [this, destination] { choose(destination); });
        connect(row, &SidebarRow::entered, this,
                [this, destination] { hoverEntered(destination); });
        connect(row, &SidebarRow::left, this, [this, destination] { hoverLeft(destination); });
    };
    for (DashboardDestination destination : dashboard::dockerItems()) {
        addRow(destination);
    }
    layout->addWidget(sectionLabel(QStringLiteral("General"), 8, this));
    for (DashboardDestination destination : dashboard::generalItems()) {
        addRow(destination);
    }
    layout->addStretch(1);

    AppTheme::bind(this, [this](const AppTheme&) { update(); });
    for (auto signal :
         {&RuntimeViewModel::containersChanged, &RuntimeViewModel::imagesChanged,
          &RuntimeViewModel::volumesChanged, &RuntimeViewModel::networksChanged,
          &RuntimeViewModel::stacksChanged, &RuntimeViewModel::discoveredProjectsChanged,
          &RuntimeViewModel::unreadListsChanged, &RuntimeViewModel::runtimeStateChanged,
          &RuntimeViewModel::containersErrorMessageChanged,
          &RuntimeViewModel::imagesErrorMessageChanged,
          &RuntimeViewModel::volumesErrorMessageChanged,
          &RuntimeViewModel::networksErrorMessageChanged}) {
        connect(&model_, signal, this, &DashboardSidebar::refreshBadges);
    }
    refreshBadges();
    refreshRows();
}

std::set<DashboardDestination> DashboardSidebar::parseHidden(const QString& stored) {
    std::set<DashboardDestination> hidden;
    for (const QString& piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (auto destination = dashboard::fromRawValue(piece)) {
            hidden.insert(*destination);
        }
    }
    return hidden;
}

QString DashboardSidebar::storedText(const std::set<DashboardDestination>& hidden) {
    QStringList raw;
    for (DashboardDestination destination : hidden) {
        raw.append(dashboard::rawValue(destination));
    }
    std::sort(raw.begin(), raw.end());
    return raw.join(QLatin1Char(','));
}

QString DashboardSidebar::hiddenRaw() const {
    if (unsavedHidden_) {
        return *unsavedHidden_;
    }
    const auto value = defaults_.object(hiddenItemsKey);
    if (value && std::holds_alternative<std::string>(*value)) {
        return QString::fromStdString(std::get<std::string>(*value));
    }
    return {};
}

bool DashboardSidebar::isShown(DashboardDestination destination) const {
    return !hidden().contains(destination);
}

void DashboardSidebar::setShown(DashboardDestination destination, bool shown) {
    std::set<DashboardDestination> set = hidden();
    if (shown) {
        set.erase(destination);
    } else {
        set.insert(destination);
    }
    const QString text = storedText(set);
    try {
        defaults_.set(hiddenItemsKey, text.toStdString());
        unsavedHidden_.reset();
    } catch (const std::exception&) {
        // The store refused (its file is not ours to overwrite); the choice holds for this run.
        unsavedHidden_ = text;
    }
    refreshRows();
    if (!shown && destination == selection_) {
        choose(DashboardDestination::overview);
    }
}

void DashboardSidebar::setSelection(DashboardDestination destination) {
    selection_ = destination;
    refreshRows();
}

void DashboardSidebar::choose(DashboardDestination destination) {
    const bool changed = destination != selection_;
    setSelection(destination);
    if (changed) {
        emit selectionChanged(destination);
    }
}

QString DashboardSidebar::badge(DashboardDestination destination) const {
    using List = RuntimeViewModel::ResourceList;
    // A list not read since the runtime came up (or down, or failing to list) has no count to
    // show: its emptiness would read as none. The stacks found among the containers count only
    // once those are in.
    const auto counted = [this](List list) {
        return model_.listCount(list) == RuntimeViewModel::ListCount::known;
    };
    const std::map<DashboardDestination, List> source = {
        {DashboardDestination::containers, List::containers},
        {DashboardDestination::stacks, List::containers},
        {DashboardDestination::images, List::images},
        {DashboardDestination::volumes, List::volumes},
        {DashboardDestination::networks, List::networks},
    };
    if (const auto found = source.find(destination);
        found != source.end() && !counted(found->second)) {
        return {};
    }
    switch (destination) {
    case DashboardDestination::overview:
        return {};
    case DashboardDestination::containers: {
        const auto& containers = model_.containers();
        const auto running = std::count_if(containers.begin(), containers.end(),
                                           [](const auto& c) { return c.isRunning(); });
        return QStringLiteral("%1/%2").arg(running).arg(containers.size());
    }
    case DashboardDestination::images:
        return QString::number(model_.images().size());
    case DashboardDestination::volumes:
        return QString::number(model_.volumes().size());
    case DashboardDestination::networks:
        return QString::number(model_.networks().size());
    case DashboardDestination::stacks:
        return QString::number(
            ComposeProjectDiscovery::merge(model_.stacks(), model_.discoveredProjects()).size());
    }
    return {};
}

void DashboardSidebar::refreshBadges() {
    for (auto& [destination, row] : rows_) {
        row->setBadge(badge(destination));
    }
}

void DashboardSidebar::refreshRows() {
    const auto hiddenSet = hidden();
    for (auto& [destination, row] : rows_) {
        const bool general = destination == DashboardDestination::overview;
        // Showing a row that already shows would lay it out at once, before the window is on
        // screen and lays out everything anyway.
        const bool shown = general || !hiddenSet.contains(destination);
        if (row->isVisibleTo(this) != shown) {
            row->setVisible(shown);
        }
        row->setSelected(destination == selection_);
        row->setHovered(hovered_ == destination);
    }
}

void DashboardSidebar::hoverEntered(DashboardDestination destination) {
    hovered_ = destination;
    refreshRows();
}

void DashboardSidebar::hoverLeft(DashboardDestination destination) {
    // Moving straight onto another row enters it before this one reports leaving.
    if (hovered_ == destination) {
        hovered_.reset();
        refreshRows();
    }
}

QMenu* DashboardSidebar::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addSection(QStringLiteral("Show in Sidebar"));
    for (DashboardDestination destination : dashboard::dockerItems()) {
        QAction* toggle = menu->addAction(dashboard::sidebarTitle(destination));
        toggle->setCheckable(true);
        toggle->setChecked(isShown(destination));
        connect(toggle, &QAction::toggled, this,
                [this, destination](bool on) { setShown(destination, on); });
    }
    return menu;
}

void DashboardSidebar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DashboardSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).sidebarBackground);
}

} // namespace tidewell
