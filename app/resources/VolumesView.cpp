#include "VolumesView.h"

#include "DeletableResourceRow.h"
#include "InspectorPanel.h"
#include "LazyRowList.h"
#include "ResourceBody.h"
#include "ResourceRowContent.h"
#include "ResourceScreen.h"
#include "ResourceStatus.h"
#include "app/shell/DisplayText.h"
#include "app/shell/LucideBundle.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tidewell {

namespace {

using VolumeRow = DeletableResourceRow<DockerVolumeSummary>;

const QColor volumeTint(20, 184, 166);
const QString dataLossMessage =
    QStringLiteral("Volume data is deleted permanently and cannot be restored.");

QString mountText(const DockerVolumeSummary& volume) {
    return volume.mountpoint ? qs(*volume.mountpoint) : QStringLiteral("No mountpoint");
}

// Asks first, then removes the volume as it was when the question was asked.
void confirmRemoval(QWidget* view, DestructiveConfirmation*& confirmation, RuntimeViewModel& model,
                    const DockerVolumeSummary& volume) {
    ResourceScreen::confirmRemoval(view, confirmation, "Delete volume " + qs(volume.name) + "?",
                                   "Delete Volume", dataLossMessage,
                                   [&model, volume] { auto removal = model.remove(volume); });
}

// One volume: its monogram, name and mount point, with Delete.
VolumeRow::Kind volumeKind(RuntimeViewModel& model) {
    return {"volume",
            {volumeTint, TextStyle::monospaced(11), Qt::ElideMiddle},
            [](ResourceRowContent& content, const DockerVolumeSummary& volume) {
                content.setTexts(qs(volume.name), mountText(volume));
            },
            [&model](QWidget* row, DestructiveConfirmation*& confirmation,
                     const DockerVolumeSummary& volume) {
                confirmRemoval(row, confirmation, model, volume);
            }};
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

VolumesView::VolumesView(RuntimeViewModel& model, QWidget* parent)
    : NamedResourceView(model, parent) {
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
             return VolumeRow::make(volumeKind(model_), *volume, selectedKey_ == volume->name,
                                    !busy() && mutationsAllowed(),
                                    [this, name = volume->name] { select(name); });
         },
         [this](QWidget* row, int index) {
             const DockerVolumeSummary* volume = record(index);
             return volume != nullptr &&
                    static_cast<VolumeRow*>(row)->update(*volume, selectedKey_ == volume->name,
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

    ResourceScreen::layOut(*this, top, body_, status_);

    connect(&model, &RuntimeViewModel::volumesChanged, this, &VolumesView::refreshList);
    connect(&model, &RuntimeViewModel::volumesErrorMessageChanged, this, &VolumesView::refreshList);
    connect(&model, &RuntimeViewModel::busyResourceChanged, this, &VolumesView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &VolumesView::refreshList);
    connect(&model, &RuntimeViewModel::unreadListsChanged, this, &VolumesView::refreshList);

    refreshList();
    refreshEnabling();
}

VolumesView::~VolumesView() = default;

bool VolumesView::mutationsAllowed() const {
    return model_.runtimeState().allowsMutations();
}

bool VolumesView::busy() const {
    return model_.busyResource().has_value();
}

const DockerVolumeSummary* VolumesView::record(int index) const {
    return ResourceScreen::at(model_.volumes(), filtered_, index);
}

const DockerVolumeSummary* VolumesView::selectedVolume() const {
    return ResourceScreen::find(model_.volumes(), selectedKey_, &DockerVolumeSummary::name);
}

void VolumesView::refreshList() {
    const auto& volumes = model_.volumes();
    filtered_ = ResourceScreen::filter(volumes, searchText_, [this](const auto& volume) {
        return ResourceSearch::matches(searchText_,
                                       {qs(volume.name), qs(volume.driver), qs(volume.mountpoint)});
    });
    std::vector<QString> keys;
    keys.reserve(filtered_.size());
    for (const std::size_t position : filtered_) {
        keys.push_back(qs(volumes[position].name));
    }
    ResourceScreen::showState(
        *body_, model_.volumesErrorMessage(), !filtered_.empty(), !volumes.empty(),
        {"No volumes", "Create a volume above to persist container data between runs.",
         "No matching volumes", "Volumes"},
        searchText_, model_, RuntimeViewModel::ResourceList::volumes);
    list_->setKeys(std::move(keys));
    // The prune button looks at the whole list.
    refreshEnabling();
}

void VolumesView::refreshEnabling() {
    createBar_->setBusy(busy());
    createBar_->setActionEnabled(mutationsAllowed());
    createBar_->setRefusal(
        ResourceScreen::refusal(model_, QStringLiteral("no volume was created")));
    removeUnused_->setEnabled(mutationsAllowed() && !busy() && !model_.volumes().empty());
    list_->refreshRows();
    refreshInspector();
}

void VolumesView::refreshInspector() {
    const DockerVolumeSummary* volume = selectedVolume();
    ResourceScreen::withdrawWhenGone(inspectorConfirmation_, volume != nullptr);
    std::optional<InspectorPanel::Content> content;
    if (volume != nullptr) {
        content = InspectorPanel::Content{
            qs(volume->name),
            mountText(*volume),
            std::nullopt,
            {
                {"Driver", volume->driver ? qs(*volume->driver) : QStringLiteral("local"), false},
                {"Mount", volume->mountpoint ? qs(*volume->mountpoint) : dash, true},
                {"Created", volume->createdAt ? qs(*volume->createdAt) : dash, false},
                {"Used by", dash, false},
            },
        };
    }
    inspector_->setContent(
        content,
        [this] {
            return ResourceScreen::deleteAction([this] {
                if (const DockerVolumeSummary* volume = selectedVolume()) {
                    confirmRemoval(inspector_, inspectorConfirmation_, model_, *volume);
                }
            });
        },
        !busy() && mutationsAllowed());
}

} // namespace tidewell
