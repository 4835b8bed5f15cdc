#include "OverviewView.h"

#include "CardBackground.h"
#include "DisplayText.h"
#include "EmptyResourceView.h"
#include "LucideIcon.h"
#include "MessageCard.h"
#include "MetricCard.h"
#include "NamedColors.h"
#include "OutputCard.h"
#include "TextStyle.h"
#include "app/resources/ContainerRow.h"
#include "app/resources/ResourceScreen.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/ByteSize.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace tidewell {
namespace {

using TextStyle::Level;

QFont headline() {
    return TextStyle::system(13, TextStyle::Weight::semibold);
}

struct HeroLook {
    Lucide icon;
    QColor tint; // invalid: the secondary foreground level
};

HeroLook heroLook(const RuntimeState& state) {
    switch (state.kind()) {
    case RuntimeState::Kind::degraded:
    case RuntimeState::Kind::foreignBridge:
        return {Lucide::triangleAlert, NamedColors::yellow()};
    case RuntimeState::Kind::detached:
        return {Lucide::hardDrive, NamedColors::yellow()};
    case RuntimeState::Kind::offline:
        return {Lucide::triangleAlert, NamedColors::orange()};
    case RuntimeState::Kind::starting:
        return {Lucide::loader, NamedColors::blue()};
    case RuntimeState::Kind::running:
        return {Lucide::circleCheck, NamedColors::green()};
    case RuntimeState::Kind::unknown:
        break;
    }
    return {Lucide::circleQuestion, QColor()};
}

const char* const engineLabels[] = {"Docker API", "Engine", "Architecture", "Docker socket"};

} // namespace

// ---- TwoLineMiddleLabel ----

TwoLineMiddleLabel::TwoLineMiddleLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TwoLineMiddleLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    fit();
    updateGeometry();
}

void TwoLineMiddleLabel::setColor(const QColor& colour) {
    colour_ = colour;
    update();
}

QSize TwoLineMiddleLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int lines = metrics.horizontalAdvance(text_) > std::max(width(), 1) ? 2 : 1;
    return {metrics.horizontalAdvance(text_), metrics.lineSpacing() * lines};
}

QSize TwoLineMiddleLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

void TwoLineMiddleLabel::resizeEvent(QResizeEvent*) {
    fit();
}

void TwoLineMiddleLabel::fit() {
    const QFontMetrics metrics(font());
    const int width = std::max(this->width(), 1);
    const int limit = metrics.lineSpacing() * 2;
    const auto height = [&](const QString& text) {
        return metrics
            .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
            .height();
    };
    shown_ = text_;
    if (height(text_) > limit) {
        // The most characters, split evenly around "…", that still fit in two lines.
        qsizetype low = 0;
        qsizetype high = text_.size();
        while (low < high) {
            const qsizetype keep = (low + high + 1) / 2;
            const QString candidate =
                text_.left((keep + 1) / 2) + QStringLiteral("\u2026") + text_.right(keep / 2);
            if (height(candidate) <= limit) {
                low = keep;
            } else {
                high = keep - 1;
            }
        }
        shown_ = text_.left((low + 1) / 2) + QStringLiteral("\u2026") + text_.right(low / 2);
    }
    // As tall as the lines the text takes: one or two.
    const int needed = std::clamp(height(shown_), metrics.lineSpacing(), limit);
    if (needed != maximumHeight()) {
        setFixedHeight(needed);
    }
    update();
}

void TwoLineMiddleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                     shown_);
}

// ---- OverviewView ----

OverviewView::OverviewView(RuntimeViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    page_ = new QVBoxLayout(content);
    page_->setContentsMargins(28, 28, 28, 28);
    page_->setSpacing(20);

    // The hero.
    hero_ = new CardBackground(QColor(), 16, content);
    heroTile_ = new CardBackground(QColor(), 14, hero_);
    heroTile_->setFixedSize(56, 56);
    heroIcon_ = new LucideIcon(Lucide::circleQuestion, heroTile_);
    heroIcon_->setGeometry(14, 14, 28, 28);
    heroTitle_ =
        TextStyle::plainLabel(QString(), TextStyle::system(22, TextStyle::Weight::semibold), hero_);
    heroDetail_ = new TwoLineMiddleLabel(hero_);
    heroDetail_->setFont(TextStyle::callout());
    auto* heroTexts = new QVBoxLayout;
    heroTexts->setSpacing(6);
    heroTexts->addWidget(heroTitle_);
    heroTexts->addWidget(heroDetail_);
    auto* heroLayout = new QHBoxLayout(hero_);
    heroLayout->setContentsMargins(22, 22, 22, 22);
    heroLayout->setSpacing(18);
    heroLayout->addWidget(heroTile_, 0, Qt::AlignVCenter);
    heroLayout->addLayout(heroTexts, 1);
    heroLayout->addSpacing(12);
    page_->addWidget(hero_);

    // The tiles.
    auto* summary = new QHBoxLayout;
    summary->setSpacing(12);
    const std::tuple<const char*, Lucide, QColor> tiles[] = {
        {"Containers", Lucide::container, NamedColors::blue()},
        {"Running", Lucide::circlePlay, NamedColors::green()},
        {"Images", Lucide::package, NamedColors::purple()},
        {"Volumes", Lucide::hardDrive, NamedColors::teal()},
        {"Image storage", Lucide::database, NamedColors::orange()},
    };
    for (const auto& [title, icon, tint] : tiles) {
        auto* card = new MetricCard(QString::fromUtf8(title), QString(), icon, tint, content);
        summary->addWidget(card, 1);
        metrics_.push_back(card);
    }
    page_->addLayout(summary);

    // The messages.
    containerMessage_ = new MessageCard(QString(), Lucide::info, QColor(), content);
    resourceMessage_ = new MessageCard(QString(), Lucide::sparkles, QColor(), content);
    output_ = new OutputCard(QStringLiteral("Last output"), QString(), content);
    page_->addWidget(containerMessage_);
    page_->addWidget(resourceMessage_);
    page_->addWidget(output_);

    // The recent containers.
    auto* recent = new QVBoxLayout;
    recent->setSpacing(10);
    auto* recentHeader = new QHBoxLayout;
    recentTitle_ = TextStyle::plainLabel(QStringLiteral("Recent containers"), headline(), content);
    total_ = TextStyle::plainLabel(QString(), TextStyle::caption(), content);
    recentHeader->addWidget(recentTitle_);
    recentHeader->addStretch(1);
    recentHeader->addWidget(total_);
    recent->addLayout(recentHeader);
    recentRows_ = new QVBoxLayout;
    recentRows_->setSpacing(10);
    recent->addLayout(recentRows_);
    empty_ = new EmptyResourceView(
        QStringLiteral("No containers yet"),
        QStringLiteral("Run an image from the Images section to create a container."),
        Lucide::container, content);
    recent->addWidget(empty_);
    page_->addLayout(recent);

    // The engine card.
    engine_ = new CardBackground(QColor(), 14, content);
    engineTitle_ = TextStyle::plainLabel(QStringLiteral("Engine"), headline(), engine_);
    engineHint_ = TextStyle::plainLabel(
        QStringLiteral("Start the runtime from the sidebar to inspect engine details."),
        TextStyle::system(13), engine_);
    engineHint_->setWordWrap(true);
    engineGrid_ = new QWidget(engine_);
    auto* grid = new QGridLayout(engineGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const char* label : engineLabels) {
        auto* key =
            TextStyle::plainLabel(QString::fromUtf8(label), TextStyle::monospaced(13), engineGrid_);
        auto* value = TextStyle::plainLabel(QString(), TextStyle::monospaced(13), engineGrid_);
        value->setWordWrap(true);
        grid->addWidget(key, line, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, line, 1, Qt::AlignTop);
        engineRows_[QString::fromUtf8(label)] = {key, value};
        ++line;
    }
    grid->setColumnStretch(1, 1);
    engineRows_[QStringLiteral("Docker socket")].second->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* engineLayout = new QVBoxLayout(engine_);
    engineLayout->setContentsMargins(18, 18, 18, 18);
    engineLayout->setSpacing(12);
    engineLayout->addWidget(engineTitle_);
    engineLayout->addWidget(engineHint_);
    engineLayout->addWidget(engineGrid_);
    page_->addWidget(engine_);
    page_->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    for (auto signal :
         {&RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::snapshotChanged,
          &RuntimeViewModel::containersChanged, &RuntimeViewModel::imagesChanged,
          &RuntimeViewModel::volumesChanged, &RuntimeViewModel::diskUsageChanged,
          &RuntimeViewModel::containerMessageChanged, &RuntimeViewModel::resourceMessageChanged,
          &RuntimeViewModel::containerOutputChanged, &RuntimeViewModel::unreadListsChanged,
          &RuntimeViewModel::containersErrorMessageChanged,
          &RuntimeViewModel::imagesErrorMessageChanged,
          &RuntimeViewModel::volumesErrorMessageChanged}) {
        connect(&model_, signal, this, &OverviewView::refresh);
    }
    refresh();
    refreshColours();
}

QString OverviewView::heroDetail() const {
    if (const auto detail = model_.runtimeState().detail()) {
        return qs(*detail);
    }
    const auto& snapshot = model_.snapshot();
    if (!snapshot) {
        return QStringLiteral("Apple Container with a Docker-compatible socket.");
    }
    const QString separator = QStringLiteral(" \u00b7 ");
    return QStringLiteral("Docker API ") + qs(snapshot->version.apiVersion.value_or("unknown")) +
           separator + qs(snapshot->info.architecture.value_or("unknown")) + separator +
           qs(model_.socketPath());
}

std::vector<ContainerRow*> OverviewView::recentRows() const {
    return rows_;
}

QLabel* OverviewView::engineValue(const QString& label) const {
    if (engineGrid_->isHidden()) {
        return nullptr;
    }
    const auto found = engineRows_.find(label);
    return found == engineRows_.end() ? nullptr : found->second.second;
}

std::vector<QWidget*> OverviewView::shownCards() const {
    std::vector<QWidget*> cards;
    for (int i = 0; i < page_->count(); ++i) {
        QWidget* widget = page_->itemAt(i)->widget();
        if (widget != nullptr && !widget->isHidden() &&
            (widget == containerMessage_ || widget == resourceMessage_ || widget == output_)) {
            cards.push_back(widget);
        }
    }
    return cards;
}

void OverviewView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
    QWidget::changeEvent(event);
}

void OverviewView::refresh() {
    refreshHero();
    refreshSummary();
    refreshMessages();
    refreshRecent();
    refreshEngine();
}

void OverviewView::refreshHero() {
    const RuntimeState& state = model_.runtimeState();
    heroIcon_->setIcon(heroLook(state).icon);
    heroTitle_->setText(qs(state.title()));
    heroDetail_->setText(heroDetail());
    refreshColours();
}

void OverviewView::refreshSummary() {
    using List = RuntimeViewModel::ResourceList;
    // A list not known yet (not read since the runtime came up, the runtime down, or the list
    // unreadable) shows a dash: its emptiness is no count of none.
    const auto count = [this](List list, std::size_t value) {
        return model_.listCount(list) == RuntimeViewModel::ListCount::known
                   ? QString::number(value)
                   : QStringLiteral("\u2014");
    };
    const auto& containers = model_.containers();
    const auto running = std::count_if(containers.begin(), containers.end(),
                                       [](const auto& c) { return c.isRunning(); });
    const auto& usage = model_.diskUsage();
    metrics_[0]->setValue(count(List::containers, containers.size()));
    metrics_[1]->setValue(count(List::containers, static_cast<std::size_t>(running)));
    metrics_[2]->setValue(count(List::images, model_.images().size()));
    metrics_[3]->setValue(count(List::volumes, model_.volumes().size()));
    metrics_[4]->setValue(
        qs(ByteSize::formatted(usage ? usage->imageStorageSize() : std::optional<std::int64_t>())));
}

void OverviewView::refreshMessages() {
    const auto& container = model_.containerMessage();
    containerMessage_->setVisible(container.has_value());
    containerMessage_->setTitle(qs(container.value_or("")));
    const auto& resource = model_.resourceMessage();
    resourceMessage_->setVisible(resource.has_value());
    resourceMessage_->setTitle(qs(resource.value_or("")));
    const auto& output = model_.containerOutput();
    output_->setVisible(output.has_value());
    output_->setOutput(qs(output.value_or("")));
}

void OverviewView::refreshRecent() {
    const auto& containers = model_.containers();
    const auto listed = model_.listCount(RuntimeViewModel::ResourceList::containers);
    total_->setText(listed == RuntimeViewModel::ListCount::known
                        ? QString::number(containers.size()) + QStringLiteral(" total")
                        : QString());
    const std::size_t shown = std::min<std::size_t>(containers.size(), 5);
    // Rows are kept by container id: a new record of a shown container redraws its row.
    std::vector<ContainerRow*> next;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& container = containers[i];
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](ContainerRow* row) {
            return row != nullptr && row->container().id == container.id;
        });
        ContainerRow* row = nullptr;
        if (found != rows_.end()) {
            row = *found;
            *found = nullptr;
            row->setContainer(container);
        } else {
            const std::string id = container.id;
            row = new ContainerRow(container, model_, [this, id] {
                for (ContainerRow* candidate : rows_) {
                    if (candidate != nullptr && candidate->container().id == id) {
                        (void)model_.showLogs(candidate->container());
                    }
                }
            });
        }
        next.push_back(row);
    }
    for (ContainerRow* gone : rows_) {
        if (gone != nullptr) {
            // Queued: the row may be the one whose button is being handled right now.
            recentRows_->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (recentRows_->indexOf(next[i]) != static_cast<int>(i)) {
            recentRows_->removeWidget(next[i]);
            recentRows_->insertWidget(static_cast<int>(i), next[i]);
        }
        next[i]->show();
    }
    rows_ = std::move(next);
    empty_->setVisible(containers.empty());
    refreshEmpty();
}

void OverviewView::refreshEmpty() {
    // "No containers yet" only of a list read since the runtime came up.
    QString title = QStringLiteral("No containers yet");
    QString description =
        QStringLiteral("Run an image from the Images section to create a container.");
    bool loading = false;
    const RuntimeState& state = model_.runtimeState();
    switch (model_.listCount(RuntimeViewModel::ResourceList::containers)) {
    case RuntimeViewModel::ListCount::known:
        break;
    case RuntimeViewModel::ListCount::loading: {
        const auto shown = ResourceScreen::runtimeEmptyState(
            model_, RuntimeViewModel::ResourceList::containers, QStringLiteral("Containers"));
        if (shown) {
            title = shown->title;
            description = shown->description;
            loading = shown->loading;
        }
        break;
    }
    case RuntimeViewModel::ListCount::unknown:
        if (!state.isHealthy()) {
            // The hero above gives the reason.
            title = qs(state.title());
            description = QStringLiteral("Containers are listed here once the runtime answers.");
        } else {
            title = QStringLiteral("Containers could not be listed");
            description = QStringLiteral("Open Containers to see why, or refresh to try again.");
        }
        break;
    }
    empty_->setLoading(loading);
    empty_->titleLabel()->setText(title);
    empty_->descriptionLabel()->setText(description);
}

void OverviewView::refreshEngine() {
    const auto& snapshot = model_.snapshot();
    engineHint_->setVisible(!snapshot);
    engineGrid_->setVisible(snapshot.has_value());
    if (!snapshot) {
        // Up, with the engine's report still on its way: there is nothing to start.
        engineHint_->setText(
            model_.runtimeState().isHealthy()
                ? QStringLiteral("Engine details appear here as soon as the runtime reports them.")
                : QStringLiteral("Start the runtime from the sidebar to inspect engine details."));
        return;
    }
    const auto orUnknown = [](const std::optional<std::string>& value) {
        return qs(value.value_or("Unknown"));
    };
    engineRows_[QStringLiteral("Docker API")].second->setText(
        orUnknown(snapshot->version.apiVersion));
    engineRows_[QStringLiteral("Engine")].second->setText(orUnknown(snapshot->version.version));
    engineRows_[QStringLiteral("Architecture")].second->setText(
        orUnknown(snapshot->info.architecture));
    engineRows_[QStringLiteral("Docker socket")].second->setText(qs(model_.socketPath()));
}

void OverviewView::refreshColours() {
    const QColor secondary = TextStyle::foreground(this, Level::secondary);
    const QColor quaternary = TextStyle::foreground(this, Level::quaternary);
    QColor tint = heroLook(model_.runtimeState()).tint;
    if (!tint.isValid()) {
        tint = secondary;
    }
    heroIcon_->setColor(tint);
    heroTile_->setFill(TextStyle::withOpacity(tint, 0.12));
    // The system's translucent material: a faint wash of the foreground over the window.
    hero_->setFill(TextStyle::withOpacity(quaternary, quaternary.alphaF() * 0.6));
    heroDetail_->setColor(secondary);
    for (MessageCard* card : {containerMessage_, resourceMessage_}) {
        card->iconView()->setColor(secondary);
        TextStyle::setTextColour(card->titleLabel(), secondary);
    }
    TextStyle::setTextColour(total_, secondary);
    engine_->setFill(TextStyle::withOpacity(quaternary, quaternary.alphaF() * 0.35));
    TextStyle::setTextColour(engineHint_, secondary);
    for (const auto& [label, pair] : engineRows_) {
        TextStyle::setTextColour(pair.first, secondary);
    }
}

} // namespace tidewell
