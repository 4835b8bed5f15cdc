#include "VolumesView.h"

#include "DestructiveConfirmation.h"
#include "InspectorAction.h"
#include "InspectorPanel.h"
#include "LazyRowList.h"
#include "ResourceAvatar.h"
#include "ResourceBody.h"
#include "ResourceRowContent.h"
#include "ResourceStatus.h"
#include "RowActionButton.h"
#include "SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/LucideBundle.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {
namespace {

const QString dash = QStringLiteral("\u2014");
const QColor volumeTint(20, 184, 166);
const QString dataLossMessage =
    QStringLiteral("Volume data is deleted permanently and cannot be restored.");

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<QString> q(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(q(*text)) : std::nullopt;
}

QString mountText(const DockerVolumeSummary& volume) {
    return volume.mountpoint ? q(*volume.mountpoint) : QStringLiteral("No mountpoint");
}

// Asks first, then removes the volume as it was when the question was asked.
void confirmRemoval(QWidget* view, DestructiveConfirmation*& confirmation, RuntimeViewModel& model,
                    const DockerVolumeSummary& volume) {
    if (confirmation != nullptr && confirmation->isPresented()) {
        return;
    }
    delete confirmation;
    confirmation = confirmDestructive(view, "Delete volume " + q(volume.name) + "?",
                                      "Delete Volume", dataLossMessage,
                                      [&model, volume] { auto removal = model.remove(volume); });
    confirmation->setPresented(true);
}

// The toolbar button: the trash icon before its title, in the button's text colour.
class ToolbarButton : public QPushButton {
public:
    ToolbarButton(const QString& title, Lucide icon, QWidget* parent)
        : QPushButton(title, parent), icon_(icon) {
        setAutoDefault(false);
        setIconSize(QSize(13, 13));
        paintIcon();
    }

    QSize sizeHint() const override {
        const QSize natural = QPushButton::sizeHint();
        return {natural.width() + 16, natural.height()};
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
            paintIcon();
        }
        QPushButton::changeEvent(event);
    }

private:
    void paintIcon() {
        const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                              QPalette::ButtonText);
        const qreal ratio = devicePixelRatioF();
        QPixmap image(QSize(13, 13) * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            LucideBundle::of(this)->templateImage(icon_).draw(painter, QRectF(0, 0, 13, 13),
                                                              colour);
        }
        setIcon(QIcon(image));
    }

    Lucide icon_;
};

} // namespace

// One volume: its monogram, name and mount point, with Delete.
class VolumesView::Row : public SelectableResourceRow {
public:
    Row(VolumesView& view, const DockerVolumeSummary& volume, bool selected,
        ResourceRowContent* content, RowActionButton* remove)
        : SelectableResourceRow(selected, q(volume.name),
                                [&view, name = volume.name] { view.select(name); }, content,
                                {remove}),
          view_(view), content_(content), remove_(remove), volume_(volume) {
        connect(remove, &QAbstractButton::clicked, this,
                [this] { confirmRemoval(this, confirmation_, view_.model_, volume_); });
    }

    static Row* make(VolumesView& view, const DockerVolumeSummary& volume, bool selected,
                     bool allowed) {
        auto* content =
            new ResourceRowContent(ResourceAvatar::initials(q(volume.name)),
                                   {volumeTint, TextStyle::monospaced(11), Qt::ElideMiddle});
        auto* remove = new RowActionButton(
            Lucide::trash, "Delete", "Delete volume " + q(volume.name), true, selected, [] {});
        auto* row = new Row(view, volume, selected, content, remove);
        row->update(volume, selected, allowed);
        return row;
    }

    bool update(const DockerVolumeSummary& volume, bool selected, bool allowed) {
        if (volume.name != volume_.name) {
            return false;
        }
        volume_ = volume;
        content_->setTexts(q(volume.name), mountText(volume));
        content_->setSelected(selected);
        if (selected != isSelected()) {
            setSelected(selected);
        }
        remove_->setSelected(selected);
        if (remove_->isEnabled() != allowed) {
            remove_->setEnabled(allowed);
        }
        return true;
    }

private:
    VolumesView& view_;
    ResourceRowContent* content_;
    RowActionButton* remove_;
    DockerVolumeSummary volume_;
    DestructiveConfirmation* confirmation_ = nullptr;
};

VolumesView::VolumesView(RuntimeViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    createBar_ = new ResourceCreateBar(
        "Volume name", "Create", Lucide::plus, false, false,
        [&model](const QString& name) { auto task = model.createVolume(name.toStdString()); },
        this);

    removeUnused_ = new ToolbarButton("Remove Unused", Lucide::trash, this);
    pruneConfirmation_ =
        confirmDestructive(this, "Remove volumes that no container uses?", "Remove Unused Volumes",
                           dataLossMessage, [&model] { auto prune = model.pruneUnusedVolumes(); });
    connect(removeUnused_, &QPushButton::clicked, this,
            [this] { pruneConfirmation_->setPresented(true); });

    list_ = new LazyRowList(
        SelectableResourceRow::rowHeight,
        {[this](int index) -> QWidget* {
             const DockerVolumeSummary* volume = record(index);
             return Row::make(*this, *volume, selectedVolumeName_ == volume->name,
                              !busy() && mutationsAllowed());
         },
         [this](QWidget* row, int index) {
             const DockerVolumeSummary* volume = record(index);
             return volume != nullptr &&
                    static_cast<Row*>(row)->update(*volume, selectedVolumeName_ == volume->name,
                                                   !busy() && mutationsAllowed());
         }});
    inspector_ = new InspectorPanel;
    body_ = new ResourceBody(list_, inspector_, Lucide::hardDrive, this);
    status_ = new ResourceStatus(model, this);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 20, 0);
    top->setSpacing(0);
    top->addWidget(createBar_, 1);
    top->addWidget(removeUnused_, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(body_, 1);
    layout->addWidget(status_);
    setAutoFillBackground(true);
    AppTheme::bind(this, [this](const AppTheme& theme) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.windowBackground);
        setPalette(palette);
    });

    connect(&model, &RuntimeViewModel::volumesChanged, this, &VolumesView::refreshList);
    connect(&model, &RuntimeViewModel::volumesErrorMessageChanged, this, &VolumesView::refreshList);
    connect(&model, &RuntimeViewModel::busyResourceChanged, this, &VolumesView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &VolumesView::refreshEnabling);

    refreshList();
    refreshEnabling();
}

VolumesView::~VolumesView() = default;

void VolumesView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refreshList();
}

void VolumesView::select(const std::string& name) {
    if (selectedVolumeName_ == name) {
        return;
    }
    selectedVolumeName_ = name;
    list_->refreshRows();
    refreshInspector();
}

bool VolumesView::mutationsAllowed() const {
    return model_.runtimeState().allowsMutations();
}

bool VolumesView::busy() const {
    return model_.busyResource().has_value();
}

const DockerVolumeSummary* VolumesView::record(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= filtered_.size()) {
        return nullptr;
    }
    const std::size_t position = filtered_[static_cast<std::size_t>(index)];
    return position < model_.volumes().size() ? &model_.volumes()[position] : nullptr;
}

const DockerVolumeSummary* VolumesView::selectedVolume() const {
    if (!selectedVolumeName_) {
        return nullptr;
    }
    for (const DockerVolumeSummary& volume : model_.volumes()) {
        if (volume.name == *selectedVolumeName_) {
            return &volume;
        }
    }
    return nullptr;
}

void VolumesView::refreshList() {
    filtered_.clear();
    std::vector<QString> keys;
    const auto& volumes = model_.volumes();
    // Without a query everything matches; the fields are not even built then.
    const bool everything =
        ResourceSearch::matches(searchText_, std::initializer_list<std::optional<QString>>{});
    keys.reserve(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const DockerVolumeSummary& volume = volumes[i];
        if (everything || ResourceSearch::matches(searchText_, {q(volume.name), q(volume.driver),
                                                                q(volume.mountpoint)})) {
            filtered_.push_back(i);
            keys.push_back(q(volume.name));
        }
    }
    if (model_.volumesErrorMessage()) {
        body_->showError(q(*model_.volumesErrorMessage()));
    } else if (!filtered_.empty()) {
        body_->showList();
    } else if (volumes.empty()) {
        body_->showEmpty("No volumes",
                         "Create a volume above to persist container data between runs.");
    } else {
        body_->showEmpty("No matching volumes", QStringLiteral("Nothing matches \u201c") +
                                                    searchText_ + QStringLiteral("\u201d."));
    }
    list_->setKeys(std::move(keys));
    // The prune button looks at the whole list.
    refreshEnabling();
}

void VolumesView::refreshEnabling() {
    createBar_->setBusy(busy());
    createBar_->setActionEnabled(mutationsAllowed());
    removeUnused_->setEnabled(mutationsAllowed() && !busy() && !model_.volumes().empty());
    list_->refreshRows();
    refreshInspector();
}

void VolumesView::refreshInspector() {
    const DockerVolumeSummary* volume = selectedVolume();
    std::optional<InspectorPanel::Content> content;
    if (volume != nullptr) {
        content = InspectorPanel::Content{
            q(volume->name),
            mountText(*volume),
            std::nullopt,
            {
                {"Driver", volume->driver ? q(*volume->driver) : QStringLiteral("local"), false},
                {"Mount", volume->mountpoint ? q(*volume->mountpoint) : dash, true},
                {"Created", volume->createdAt ? q(*volume->createdAt) : dash, false},
                {"Used by", dash, false},
            },
        };
    }
    inspector_->setContent(
        content,
        [this]() -> QList<QWidget*> {
            return {new InspectorAction("Delete", false, true, [this] {
                if (const DockerVolumeSummary* volume = selectedVolume()) {
                    confirmRemoval(inspector_, inspectorConfirmation_, model_, *volume);
                }
            })};
        },
        !busy() && mutationsAllowed());
}

} // namespace tidewell
