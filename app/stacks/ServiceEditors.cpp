#include "ServiceEditors.h"

#include "EditGate.h"
#include "StackStyle.h"
#include "app/resources/RowActionButton.h"
#include "app/shell/AppTheme.h"
#include "app/shell/CardBackground.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/NamedColors.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/FileURL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

namespace {

// The red minus of an entry; it fades while it cannot be used.
class MinusButton : public QPushButton {
public:
    explicit MinusButton(QWidget* parent)
        : QPushButton(parent), icon_(new LucideIcon(Lucide::circleMinus, this)) {
        setFlat(true);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        icon_->setGeometry(3, 3, 14, 14);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        refresh();
    }

protected:
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) {
            refresh();
        }
    }
    void paintEvent(QPaintEvent*) override {} // borderless: the icon is the whole face

private:
    void refresh() {
        icon_->setColor(TextStyle::withOpacity(NamedColors::red(), isEnabled() ? 1.0 : 0.35));
    }
    LucideIcon* icon_;
};

QLabel* titleLabel(const QString& text, QWidget* parent) {
    return TextStyle::plainLabel(text, TextStyle::system(12, TextStyle::Weight::semibold), parent);
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = TextStyle::plainLabel(text, font, parent);
    AppTheme::bind(label, [label](const AppTheme& theme) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.textSecondary);
        label->setPalette(palette);
    });
    return label;
}

QLineEdit* field(const QString& placeholder, int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(width);
    edit->setFont(TextStyle::caption());
    return edit;
}

ElidedLabel* monoText(const QString& text, QWidget* parent) {
    auto* label = new ElidedLabel(text, Qt::ElideMiddle, parent);
    label->setFont(TextStyle::monospaced(12));
    return label;
}

// Lays out the editor: title, list (or its empty text), add row.
QVBoxLayout* editorLayout(QWidget* editor, QLabel* title, QLabel* empty, QVBoxLayout* list,
                          QHBoxLayout* addRow) {
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(empty);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    layout->addLayout(list);
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->setSpacing(6);
    layout->addLayout(addRow);
    return layout;
}

void clearRows(QVBoxLayout* list, std::vector<EditorEntryRow*>& rows) {
    for (EditorEntryRow* row : rows) {
        list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows.clear();
}

} // namespace

// ---- PortsEditor ----

PortsEditor::PortsEditor(ComposeStack stack, std::string service, RuntimeViewModel& model,
                         EditGate& gate, QWidget* parent)
    : QWidget(parent), stack_(std::move(stack)), service_(std::move(service)), model_(model),
      gate_(&gate) {
    auto* title = titleLabel(QStringLiteral("Ports"), this);
    empty_ = secondaryLabel(QStringLiteral("No published ports"), TextStyle::caption(), this);
    list_ = new QVBoxLayout;

    host_ = field(QStringLiteral("host"), 54, this);
    auto* arrow = secondaryLabel(QStringLiteral("\u2192"), TextStyle::caption(), this);
    container_ = field(QStringLiteral("container"), 66, this);
    bind_ = field(QStringLiteral("bind"), 110, this);
    transport_ = new QComboBox(this);
    transport_->addItems({QStringLiteral("tcp"), QStringLiteral("udp")});
    transport_->setFixedWidth(64);
    transport_->setFont(TextStyle::caption());
    transport_->setAccessibleName(QStringLiteral("Transport"));
    add_ = new IconTextButton(QStringLiteral("Add"), Lucide::plus, this);
    add_->setFont(TextStyle::caption());
    connect(add_, &QPushButton::clicked, this, [this] { (void)add(); });

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(host_);
    addRow->addWidget(arrow);
    addRow->addWidget(container_);
    addRow->addWidget(bind_);
    addRow->addWidget(transport_);
    addRow->addWidget(add_);
    addRow->addStretch(1);
    editorLayout(this, title, empty_, list_, addRow);

    for (QLineEdit* edit : {host_, container_, bind_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshEnabling(); });
    }
    connect(transport_, &QComboBox::currentTextChanged, this, [this] { refreshEnabling(); });
    connect(&gate, &EditGate::changed, this, [this] { refreshEnabling(); });
    connect(&model_, &RuntimeViewModel::stackModelsChanged, this, [this] { refreshList(); });
    refreshList();
}

QString PortsEditor::label(const ComposePortMapping& mapping) {
    QStringList host;
    if (mapping.hostIP) {
        host << QString::fromStdString(*mapping.hostIP);
    }
    if (mapping.hostPort) {
        host << QString::number(*mapping.hostPort) +
                    (mapping.hostPortEnd ? '-' + QString::number(*mapping.hostPortEnd) : QString());
    }
    QString text = host.isEmpty() ? QStringLiteral("(auto)") : host.join(':');
    text += QStringLiteral(" \u2192 ") + QString::number(mapping.containerPort);
    if (mapping.transport) {
        text += '/' + QString::fromStdString(*mapping.transport);
    }
    return text;
}

ComposePortDraft PortsEditor::draft() const {
    return ComposePortDraft{host_->text().toStdString(), container_->text().toStdString(),
                            bind_->text().toStdString(), transport_->currentText().toStdString()};
}

QStringList PortsEditor::listedLabels() const {
    QStringList labels;
    for (const auto& mapping : shown_) {
        labels << label(mapping);
    }
    return labels;
}

void PortsEditor::refreshList() {
    std::vector<ComposePortMapping> ports = model_.ports(stack_, service_);
    if (listed_ && ports == shown_) {
        return;
    }
    listed_ = true;
    shown_ = std::move(ports);
    clearRows(list_, rows_);
    empty_->setVisible(shown_.empty());
    for (const auto& mapping : shown_) {
        auto* row = new EditorEntryRow(this);
        const QString text = label(mapping);
        auto* name = monoText(text, row);
        row->delete_ = new MinusButton(row);
        row->delete_->setAccessibleName(QStringLiteral("Delete port ") + text);
        row->delete_->setToolTip(plainToolTip(QStringLiteral("Delete port ") + text));
        connect(row->delete_, &QPushButton::clicked, this,
                [this, mapping] { (void)remove(mapping); });
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(name, 1);
        layout->addSpacing(8);
        layout->addWidget(row->delete_);
        list_->addWidget(row);
        rows_.push_back(row);
    }
    refreshEnabling();
}

void PortsEditor::refreshEnabling() {
    const bool applying = !gate_ || gate_->isApplying();
    add_->setEnabled(!applying && draft().isValid());
    for (EditorEntryRow* row : rows_) {
        row->delete_->setEnabled(!applying);
    }
}

QCoro::Task<> PortsEditor::add() {
    const auto mapping = draft().mapping();
    if (!mapping || !gate_ || gate_->isApplying()) {
        co_return;
    }
    QPointer<PortsEditor> self(this);
    QPointer<EditGate> gate = gate_;
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    gate->setApplying(true);
    // Disabling Add sent the focus on; unless the user moves it meanwhile, it comes back here.
    const QPointer<QWidget> movedTo = window()->focusWidget();
    co_await model_.addPort(*mapping, service_, stack_);
    if (self) {
        self->host_->clear();
        self->container_->clear();
        self->bind_->clear();
        self->transport_->setCurrentIndex(0);
        if (hadFocus && self->window()->focusWidget() == movedTo) {
            self->host_->setFocus(Qt::OtherFocusReason);
        }
    }
    // The page's flag is released even when this service's card went away meanwhile.
    if (gate) {
        gate->setApplying(false);
    }
}

QCoro::Task<> PortsEditor::remove(ComposePortMapping mapping) {
    if (!gate_ || gate_->isApplying()) {
        co_return;
    }
    QPointer<EditGate> gate = gate_;
    gate->setApplying(true);
    co_await model_.removePort(std::move(mapping), service_, stack_);
    if (gate) {
        gate->setApplying(false);
    }
}

// ---- VolumesEditor ----

VolumesEditor::VolumesEditor(ComposeStack stack, std::string service, RuntimeViewModel& model,
                             EditGate& gate, FileChooser& chooser, QWidget* parent)
    : QWidget(parent), stack_(std::move(stack)), service_(std::move(service)), model_(model),
      gate_(&gate), chooser_(chooser) {
    auto* title = titleLabel(QStringLiteral("Volumes"), this);
    empty_ = secondaryLabel(QStringLiteral("No volume mounts"), TextStyle::caption(), this);
    list_ = new QVBoxLayout;

    source_ = field(QStringLiteral("source"), 150, this);
    choose_ = new QPushButton(QStringLiteral("Choose\u2026"), this);
    choose_->setFont(TextStyle::caption());
    chooseMenu_ = new QMenu(this);
    connect(chooseMenu_->addAction(QStringLiteral("Choose File\u2026")), &QAction::triggered, this,
            [this] { choosePath(FileChooser::MountKind::file); });
    connect(chooseMenu_->addAction(QStringLiteral("Choose Folder\u2026")), &QAction::triggered,
            this, [this] { choosePath(FileChooser::MountKind::folder); });
    connect(choose_, &QPushButton::clicked, this,
            [this] { chooseMenu_->popup(choose_->mapToGlobal(QPoint(0, choose_->height()))); });
    target_ = field(QStringLiteral("target"), 120, this);
    readOnly_ = new QCheckBox(QStringLiteral("ro"), this);
    readOnly_->setFont(TextStyle::caption());
    add_ = new IconTextButton(QStringLiteral("Add"), Lucide::plus, this);
    add_->setFont(TextStyle::caption());
    connect(add_, &QPushButton::clicked, this, [this] { (void)add(); });

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(source_);
    addRow->addWidget(choose_);
    addRow->addWidget(target_);
    addRow->addWidget(readOnly_);
    addRow->addWidget(add_);
    addRow->addStretch(1);
    editorLayout(this, title, empty_, list_, addRow);

    for (QLineEdit* edit : {source_, target_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshEnabling(); });
    }
    connect(readOnly_, &QCheckBox::toggled, this, [this] { refreshEnabling(); });
    connect(&gate, &EditGate::changed, this, [this] { refreshEnabling(); });
    connect(&model_, &RuntimeViewModel::stackModelsChanged, this, [this] { refreshList(); });
    refreshList();
}

QString VolumesEditor::displaySource(const ComposeVolumeMount& mount,
                                     const std::filesystem::path& projectDirectory) {
    const QString source = QString::fromStdString(mount.source);
    if (!mount.isBindMount()) {
        return source;
    }
    const QString folder = QString::fromStdString(fileurl::standardized(projectDirectory).string());
    if (source == folder) {
        return QStringLiteral("./");
    }
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    if (source.startsWith(prefix)) {
        return QStringLiteral("./") + source.mid(prefix.size());
    }
    return source;
}

void VolumesEditor::setStack(ComposeStack stack) {
    const bool moved = stack.projectDirectory() != stack_.projectDirectory();
    stack_ = std::move(stack);
    if (moved) {
        listed_ = false;
        refreshList();
    }
}

ComposeVolumeDraft VolumesEditor::draft() const {
    return ComposeVolumeDraft{source_->text().toStdString(), target_->text().toStdString(),
                              readOnly_->isChecked()};
}

QStringList VolumesEditor::listedLabels() const {
    return labels_;
}

void VolumesEditor::choosePath(FileChooser::MountKind kind) {
    QPointer<VolumesEditor> self(this);
    chooser_.chooseMountSource(
        this, kind, stack_.projectDirectory(), [self](std::optional<std::filesystem::path> picked) {
            if (!self || !picked) {
                return;
            }
            self->source_->setText(QString::fromStdString(
                ComposeVolumeDraft::relativeSource(*picked, self->stack_.projectDirectory())));
        });
}

void VolumesEditor::refreshList() {
    std::vector<ComposeVolumeMount> mounts = model_.volumes(stack_, service_);
    if (listed_ && mounts == shown_) {
        return;
    }
    listed_ = true;
    shown_ = std::move(mounts);
    clearRows(list_, rows_);
    labels_.clear();
    empty_->setVisible(shown_.empty());
    for (const auto& mount : shown_) {
        auto* row = new EditorEntryRow(this);
        const QString source = displaySource(mount, stack_.projectDirectory());
        const QString target = QString::fromStdString(mount.target);
        labels_ << source + QStringLiteral(" \u2192 ") + target +
                       (mount.isReadOnly ? QStringLiteral(" ro") : QString());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(monoText(source, row));
        auto* arrow = new LucideIcon(Lucide::arrowRight, row);
        arrow->setFixedSize(10, 10);
        AppTheme::bind(arrow,
                       [arrow](const AppTheme& theme) { arrow->setColor(theme.textSecondary); });
        layout->addWidget(arrow);
        layout->addWidget(monoText(target, row));
        if (mount.isReadOnly) {
            auto* badge = new CardBackground(QColor(), 8, row);
            AppTheme::bind(badge, [badge](const AppTheme& theme) {
                badge->setFill(TextStyle::withOpacity(theme.textSecondary, 0.15));
            });
            auto* badgeText = TextStyle::plainLabel(
                QStringLiteral("ro"), TextStyle::system(10, TextStyle::Weight::semibold), badge);
            auto* badgeLayout = new QHBoxLayout(badge);
            badgeLayout->setContentsMargins(6, 2, 6, 2);
            badgeLayout->addWidget(badgeText);
            badge->setObjectName(QStringLiteral("readOnlyBadge"));
            layout->addWidget(badge);
        }
        layout->addStretch(1);
        layout->addSpacing(8);
        const QString accessible =
            QStringLiteral("Delete volume mapping ") + source + QStringLiteral(" to ") + target;
        row->delete_ = new MinusButton(row);
        row->delete_->setAccessibleName(accessible);
        row->delete_->setToolTip(plainToolTip(accessible));
        connect(row->delete_, &QPushButton::clicked, this, [this, mount] { (void)remove(mount); });
        layout->addWidget(row->delete_);
        list_->addWidget(row);
        rows_.push_back(row);
    }
    refreshEnabling();
}

void VolumesEditor::refreshEnabling() {
    const bool applying = !gate_ || gate_->isApplying();
    add_->setEnabled(!applying && draft().isValid());
    for (EditorEntryRow* row : rows_) {
        row->delete_->setEnabled(!applying);
    }
}

QCoro::Task<> VolumesEditor::add() {
    const auto mount = draft().mount();
    if (!mount || !gate_ || gate_->isApplying()) {
        co_return;
    }
    QPointer<VolumesEditor> self(this);
    QPointer<EditGate> gate = gate_;
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    gate->setApplying(true);
    const QPointer<QWidget> movedTo = window()->focusWidget();
    co_await model_.addVolume(*mount, service_, stack_);
    if (self) {
        self->source_->clear();
        self->target_->clear();
        self->readOnly_->setChecked(false);
        if (hadFocus && self->window()->focusWidget() == movedTo) {
            self->source_->setFocus(Qt::OtherFocusReason);
        }
    }
    if (gate) {
        gate->setApplying(false);
    }
}

QCoro::Task<> VolumesEditor::remove(ComposeVolumeMount mount) {
    if (!gate_ || gate_->isApplying()) {
        co_return;
    }
    QPointer<EditGate> gate = gate_;
    gate->setApplying(true);
    co_await model_.removeVolume(std::move(mount), service_, stack_);
    if (gate) {
        gate->setApplying(false);
    }
}

} // namespace tidewell
