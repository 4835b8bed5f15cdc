#include "StackDetailView.h"

#include "EditGate.h"
#include "FileChooser.h"
#include "ServiceEditors.h"
#include "StackStyle.h"
#include "app/resources/RowActionButton.h"
#include "app/shell/AppTheme.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/LucideLabel.h"
#include "app/shell/MessageArea.h"
#include "app/shell/MessageCard.h"
#include "app/shell/NamedColors.h"
#include "app/shell/TextStyle.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/WrappingTextView.h"
#include "app/state/RuntimeViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <algorithm>

namespace tidewell {

using TextStyle::Level;

namespace {

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* secondaryText(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = TextStyle::plainLabel(text, font, parent);
    AppTheme::bind(label,
                   [label](const AppTheme& theme) { setTextColour(label, theme.textSecondary); });
    return label;
}

} // namespace

// ---- DetailCard ----

DetailCard::DetailCard(QWidget* parent) : CardBackground(QColor(), 12, parent) {
    refreshFill();
}

void DetailCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshFill();
    }
    CardBackground::changeEvent(event);
}

void DetailCard::refreshFill() {
    const QColor quaternary = TextStyle::foreground(this, Level::quaternary);
    setFill(TextStyle::withOpacity(quaternary, quaternary.alphaF() * 0.35));
}

// ---- SelectableElidedLabel ----

SelectableElidedLabel::SelectableElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setToolTip(plainToolTip(text));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elide();
}

QSize SelectableElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize SelectableElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()};
}

void SelectableElidedLabel::setFullText(const QString& text) {
    if (text == full_) {
        return;
    }
    full_ = text;
    setToolTip(plainToolTip(text));
    updateGeometry();
    elide();
}

void SelectableElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void SelectableElidedLabel::elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 1)));
}

// ---- ServiceCard ----

ServiceCard::ServiceCard(const ComposeStack& stack, const ComposeService& service,
                         RuntimeViewModel& model, EditGate& gate, FileChooser& chooser,
                         QWidget* parent)
    : DetailCard(parent) {
    // A long name wraps: it never widens the page past the window and its buttons out of view.
    name_ = new WrappingLabel(this);
    name_->setText(QString::fromStdString(service.name));
    name_->setFont(TextStyle::system(13, TextStyle::Weight::semibold));
    image_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    image_->setFont(TextStyle::monospaced(11));
    image_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    restart_ = secondaryText(QString(), TextStyle::caption(), this);
    ports_ = new PortsEditor(stack, service.name, model, gate, this);
    volumes_ = new VolumesEditor(stack, service.name, model, gate, chooser, this);
    AppTheme::bind(image_,
                   [this](const AppTheme& theme) { image_->setColor(theme.textSecondary); });

    auto* top = new QHBoxLayout;
    top->addWidget(name_, 0, Qt::AlignBaseline);
    top->addStretch(1);
    top->addWidget(image_, 2, Qt::AlignBaseline);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(restart_);
    layout->addWidget(ports_);
    layout->addWidget(volumes_);
    update(service);
}

void ServiceCard::update(const ComposeService& service) {
    image_->setText(service.image ? QString::fromStdString(*service.image) : QString());
    image_->setVisible(service.image.has_value());
    restart_->setText(service.restart
                          ? QStringLiteral("restart: ") + QString::fromStdString(*service.restart)
                          : QString());
    restart_->setVisible(service.restart.has_value());
}

void ServiceCard::setStack(const ComposeStack& stack) {
    ports_->setStack(stack);
    volumes_->setStack(stack);
}

// ---- ComposeTextViewer ----

namespace {

constexpr int composeLeastHeight = 180;
constexpr int composeMostHeight = 400;

} // namespace

ComposeTextViewer::ComposeTextViewer(QWidget* parent)
    : CardBackground(QColor::fromRgbF(0, 0, 0, 0.88), 10, parent) {
    text_ = new WrappingTextView(composeMostHeight, this);
    text_->setFont(TextStyle::monospaced(13));
    text_->setPadding(12);
    text_->setWhiteOnBlack();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    setMinimumHeight(composeLeastHeight);
    setMaximumHeight(composeMostHeight);
}

void ComposeTextViewer::setText(const QString& text) {
    text_->setText(text);
    fitHeight();
}

void ComposeTextViewer::resizeEvent(QResizeEvent* event) {
    CardBackground::resizeEvent(event);
    fitHeight();
}

void ComposeTextViewer::fitHeight() {
    // As tall as the text at this width, between the two bounds.
    const int height = std::clamp(text_->heightForWidth(std::max(width(), 40)), composeLeastHeight,
                                  composeMostHeight);
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

// ---- StackDetailView ----

StackDetailView::StackDetailView(ComposeStack stack, RuntimeViewModel& model, FileChooser& chooser,
                                 QWidget* parent)
    : QScrollArea(parent), stack_(std::move(stack)), model_(model), chooser_(chooser),
      gate_(new EditGate(this)) {
    setWindowTitle(QString::fromStdString(stack_.name));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    layout_ = new QVBoxLayout(content);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(16);

    // The stack message stays above the scrolling part, so that the outcome of an edit far down
    // the page shows where the user is. A long one scrolls in its own small area.
    messageArea_ = new QScrollArea(this);
    messageArea_->setFrameShape(QFrame::NoFrame);
    messageArea_->setWidgetResizable(true);
    messageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageArea_->viewport()->setAutoFillBackground(false);
    message_ = new MessageCard(QString(), Lucide::info, QColor());
    messageArea_->setWidget(message_);
    // The card draws its own rounded fill; the area would paint a square one behind it.
    message_->setAutoFillBackground(false);

    // Header card.
    auto* header = new DetailCard(content);
    // A long name wraps: it never widens the page past the window, which would push the state,
    // the editors' remove buttons and the ends of every row out of view.
    name_ = new WrappingLabel(header);
    name_->setText(QString::fromStdString(stack_.name));
    name_->setFont(TextStyle::system(17, TextStyle::Weight::semibold));
    path_ = new SelectableElidedLabel(StackStyle::pathText(stack_.fileURL), header);
    path_->setFont(TextStyle::monospaced(11));
    state_ =
        TextStyle::plainLabel(QString(), TextStyle::system(11, TextStyle::Weight::medium), header);
    state_->setAlignment(Qt::AlignRight);
    running_ = secondaryText(QString(), TextStyle::monospaced(10), header);
    running_->setAlignment(Qt::AlignRight);
    up_ = new IconTextButton(QStringLiteral("Up"), Lucide::play, header);
    up_->setToolTip(
        plainToolTip(QStringLiteral("Start the stack, recreating any service whose compose file "
                                    "changed")));
    down_ = new IconTextButton(QStringLiteral("Down"), Lucide::square, header);
    down_->setToolTip(plainToolTip(
        QStringLiteral("Stop and remove the stack's containers, keeping its volumes")));
    restart_ = new IconTextButton(QStringLiteral("Restart"), Lucide::rotateCw, header);
    restart_->setToolTip(plainToolTip(
        QStringLiteral("Restart the existing containers \u2014 use Up to apply compose file "
                       "changes")));
    // An edit of this compose file started from another page (the stack opened again, or a
    // second stack on the same file) holds this page's editors as well.
    const auto followEdits = [this] { gate_->setApplying(model_.isEditingComposeFile(stack_)); };
    followEdits();
    connect(&model_, &RuntimeViewModel::composeEditsChanged, gate_, followEdits);
    connect(up_, &QPushButton::clicked, this, [this] { (void)model_.upStack(stack_); });
    connect(down_, &QPushButton::clicked, this, [this] { (void)model_.downStack(stack_, false); });
    connect(restart_, &QPushButton::clicked, this, [this] { (void)model_.restartStack(stack_); });
    AppTheme::bind(path_,
                   [this](const AppTheme& theme) { setTextColour(path_, theme.textSecondary); });

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(name_);
    titles->addWidget(path_);
    auto* stateColumn = new QVBoxLayout;
    stateColumn->setSpacing(2);
    stateColumn->addWidget(state_);
    stateColumn->addWidget(running_);
    stateColumn->addStretch(1);
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(12);
    topRow->addLayout(titles, 1);
    topRow->addSpacing(12);
    topRow->addLayout(stateColumn);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(up_);
    buttons->addWidget(down_);
    buttons->addWidget(restart_);
    buttons->addStretch(1);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(12);
    headerLayout->addLayout(topRow);
    headerLayout->addLayout(buttons);
    layout_->addWidget(header);

    // Services.
    services_ = new QWidget(content);
    servicesLayout_ = new QVBoxLayout(services_);
    servicesLayout_->setContentsMargins(0, 0, 0, 0);
    servicesLayout_->setSpacing(16);
    noServices_ = secondaryText(QStringLiteral("This stack defines no services."),
                                TextStyle::callout(), services_);
    noServices_->setContentsMargins(4, 0, 4, 0);
    configMissing_ = new MessageCard(QStringLiteral("Compose config for ") +
                                         QString::fromStdString(stack_.name) +
                                         QStringLiteral(" is not available yet."),
                                     Lucide::fileQuestion, QColor(), services_);
    servicesLayout_->addWidget(noServices_);
    servicesLayout_->addWidget(configMissing_);
    layout_->addWidget(services_);

    // The compose file, collapsed at first.
    auto* section = new DetailCard(content);
    toggle_ = new IconTextButton(QStringLiteral("Compose file"), Lucide::chevronRight, section);
    toggle_->setFlat(true);
    toggle_->face()->titleLabel()->setFont(TextStyle::system(13, TextStyle::Weight::semibold));
    connect(toggle_, &QPushButton::clicked, this, [this] { setComposeFileExpanded(!expanded_); });
    composeBody_ = new QWidget(section);
    unreadable_ = secondaryText(QStringLiteral("The compose file could not be read."),
                                TextStyle::caption(), composeBody_);
    viewer_ = new ComposeTextViewer(composeBody_);
    auto* bodyLayout = new QVBoxLayout(composeBody_);
    bodyLayout->setContentsMargins(0, 8, 0, 0);
    bodyLayout->addWidget(unreadable_);
    bodyLayout->addWidget(viewer_);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(16, 16, 16, 16);
    sectionLayout->setSpacing(0);
    sectionLayout->addWidget(toggle_, 0, Qt::AlignLeft);
    sectionLayout->addWidget(composeBody_);
    composeBody_->hide();
    layout_->addWidget(section);
    layout_->addStretch(1);
    setWidget(content);

    AppTheme::bind(this, [this](const AppTheme& theme) {
        StackStyle::setTint(message_, theme.textSecondary);
        StackStyle::setTint(configMissing_, theme.textSecondary);
        refreshHeader();
    });

    connect(&model_, &RuntimeViewModel::stackMessageChanged, this, [this] { refreshMessage(); });
    for (auto signal :
         {&RuntimeViewModel::stackStatusesChanged, &RuntimeViewModel::busyStackIDChanged,
          &RuntimeViewModel::runtimeStateChanged}) {
        connect(&model_, signal, this, [this] { refreshHeader(); });
    }
    connect(&model_, &RuntimeViewModel::stackModelsChanged, this, [this] { configChanged(); });

    if (const auto found = model_.stackModels().find(stack_.id);
        found != model_.stackModels().end()) {
        lastConfig_ = found->second;
    }
    refreshMessage();
    refreshHeader();
    refreshServices();
    refreshComposeCard();
}

StackDetailView::~StackDetailView() = default;

void StackDetailView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    placeMessage();
    if (!loadStarted_) {
        loadStarted_ = true;
        (void)load();
    }
}

void StackDetailView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeMessage();
}

void StackDetailView::setStack(ComposeStack stack) {
    if (stack == stack_) {
        return;
    }
    stack_ = std::move(stack);
    setWindowTitle(QString::fromStdString(stack_.name));
    name_->setText(QString::fromStdString(stack_.name));
    path_->setFullText(StackStyle::pathText(stack_.fileURL));
    configMissing_->setTitle(QStringLiteral("Compose config for ") +
                             QString::fromStdString(stack_.name) +
                             QStringLiteral(" is not available yet."));
    for (auto& [name, card] : cards_) {
        card->setStack(stack_);
    }
}

QCoro::Task<> StackDetailView::load() {
    QPointer<StackDetailView> self(this);
    co_await model_.refreshStackConfig(stack_);
    if (self) {
        self->readComposeText();
    }
}

void StackDetailView::readComposeText() {
    readingComposeFile_ = true;
    (void)readComposeFile(++composeReads_);
}

QCoro::Task<> StackDetailView::readComposeFile(std::uint64_t read) {
    QPointer<StackDetailView> self(this);
    std::optional<std::string> text = co_await model_.readComposeFile(stack_);
    // Only the newest read is shown: an older one may have found the file before it changed.
    if (!self || read != composeReads_) {
        co_return;
    }
    readingComposeFile_ = false;
    composeText_.reset();
    if (text) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString decoded = decoder(QByteArray::fromStdString(*text));
        if (!decoder.hasError()) {
            composeText_ = std::move(decoded);
        }
    }
    refreshComposeCard();
}

QString StackDetailView::aggregateState() const {
    const auto found = model_.stackStatuses().find(stack_.id);
    if (found == model_.stackStatuses().end() || found->second.empty()) {
        return QStringLiteral("Not inspected");
    }
    const ComposeServiceCount count = serviceCount();
    if (count.running == count.total) {
        return QStringLiteral("Running");
    }
    return count.running > 0 ? QStringLiteral("Partial") : QStringLiteral("Stopped");
}

int StackDetailView::runningCount() const {
    return static_cast<int>(serviceCount().running);
}

ComposeServiceCount StackDetailView::serviceCount() const {
    static const std::vector<ComposeServiceStatus> none;
    const auto found = model_.stackStatuses().find(stack_.id);
    // The services are those of the configuration the page shows.
    return ComposeServiceCount::of(found == model_.stackStatuses().end() ? none : found->second,
                                   lastConfig_ ? &*lastConfig_ : nullptr);
}

void StackDetailView::setComposeFileExpanded(bool expanded) {
    expanded_ = expanded;
    toggle_->face()->iconView()->setIcon(expanded ? Lucide::chevronDown : Lucide::chevronRight);
    composeBody_->setVisible(expanded);
}

ServiceCard* StackDetailView::serviceCard(const std::string& name) const {
    const auto found = cards_.find(name);
    return found == cards_.end() ? nullptr : found->second;
}

std::vector<ServiceCard*> StackDetailView::serviceCards() const {
    std::vector<ServiceCard*> ordered;
    for (int i = 0; i < servicesLayout_->count(); ++i) {
        if (auto* card = qobject_cast<ServiceCard*>(servicesLayout_->itemAt(i)->widget())) {
            ordered.push_back(card);
        }
    }
    return ordered;
}

void StackDetailView::refreshMessage() {
    const auto& message = model_.stackMessage();
    message_->setTitle(message ? QString::fromStdString(*message) : QString());
    messageArea_->setVisible(message.has_value());
    placeMessage();
}

void StackDetailView::placeMessage() {
    constexpr int padding = 20;
    constexpr int gap = 12; // scrolled cards pass under this much space below the message
    if (placing_) {
        return;
    }
    placing_ = true;
    if (!model_.stackMessage()) {
        setViewportMargins(0, 0, 0, 0);
        layout_->setContentsMargins(padding, padding, padding, padding);
    } else {
        // As wide as the cards below it, which leave room for the scroll bar.
        const int width = std::max(viewport()->width() - 2 * padding, 1);
        const int wanted = message_->heightForWidth(width);
        const int shown = std::min(wanted > 0 ? wanted : message_->sizeHint().height(),
                                   MessageArea::limit(height()));
        messageArea_->setGeometry(padding, padding, width, shown);
        messageArea_->raise();
        setViewportMargins(0, padding + shown + gap, 0, 0);
        // The first card starts 16 below the message, as it would in one column with it.
        layout_->setContentsMargins(padding, 16 - gap, padding, padding);
    }
    placing_ = false;
}

bool StackDetailView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        placeMessage();
    }
    return QScrollArea::viewportEvent(event);
}

void StackDetailView::refreshHeader() {
    const auto found = model_.stackStatuses().find(stack_.id);
    const bool inspected = found != model_.stackStatuses().end() && !found->second.empty();
    const ComposeServiceCount count = serviceCount();
    state_->setText(aggregateState());
    setTextColour(state_,
                  count.running >= 1 ? NamedColors::green() : AppTheme::of(this).textSecondary);
    running_->setText(QString::number(count.running) + "/" + QString::number(count.total) +
                      QStringLiteral(" running"));
    running_->setVisible(inspected);
    const bool disabled =
        model_.busyStackID() == stack_.id || !model_.runtimeState().allowsMutations();
    for (QPushButton* button : {static_cast<QPushButton*>(up_), static_cast<QPushButton*>(down_),
                                static_cast<QPushButton*>(restart_)}) {
        button->setEnabled(!disabled);
    }
}

void StackDetailView::configChanged() {
    std::optional<ComposeProjectModel> config;
    if (const auto found = model_.stackModels().find(stack_.id);
        found != model_.stackModels().end()) {
        config = found->second;
    }
    if (config == lastConfig_) {
        return;
    }
    lastConfig_ = std::move(config);
    refreshHeader();
    refreshServices();
    readComposeText();
}

void StackDetailView::refreshServices() {
    configMissing_->setVisible(!lastConfig_);
    noServices_->setVisible(lastConfig_ && lastConfig_->services.empty());
    std::map<std::string, ServiceCard*> keep;
    if (lastConfig_) {
        // Cards stay as long as their service does, so that the editors keep what was typed.
        int index = 2;
        for (const auto& service : lastConfig_->services) {
            ServiceCard* card = nullptr;
            if (auto found = cards_.find(service.name); found != cards_.end()) {
                card = found->second;
                cards_.erase(found);
                card->update(service);
            } else {
                card = new ServiceCard(stack_, service, model_, *gate_, chooser_, services_);
            }
            if (servicesLayout_->indexOf(card) != index) {
                servicesLayout_->removeWidget(card);
                servicesLayout_->insertWidget(index, card);
            }
            card->show();
            keep.emplace(service.name, card);
            ++index;
        }
    }
    for (auto& [name, gone] : cards_) {
        servicesLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    cards_ = std::move(keep);
}

void StackDetailView::refreshComposeCard() {
    unreadable_->setVisible(!composeText_);
    viewer_->setVisible(composeText_.has_value());
    if (composeText_) {
        viewer_->setText(*composeText_);
    }
}

} // namespace tidewell
