#include "ImagesView.h"

#include "DestructiveConfirmation.h"
#include "InspectorAction.h"
#include "InspectorPanel.h"
#include "LazyRowList.h"
#include "ResourceAvatar.h"
#include "ResourceBody.h"
#include "ResourceRowContent.h"
#include "ResourceScreen.h"
#include "ResourceStatus.h"
#include "ResourceUsage.h"
#include "RowActionButton.h"
#include "SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/DisplayText.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageArea.h"
#include "app/shell/OutputCard.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/ByteSize.h"
#include "core/api/ResourceIdentifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace tidewell {
namespace {

const QColor imageTint(139, 92, 246);
const QString deleteMessage =
    QStringLiteral("The image is deleted locally and must be pulled again to be used.");

QString deleteTitle(const DockerImageSummary& image) {
    return "Delete image " + ImagesView::displayTitle(image) + "?";
}

// Asks first, then removes this image; the confirmation is made for the record as it is now.
void confirmRemoval(QWidget* view, DestructiveConfirmation*& confirmation, RuntimeViewModel& model,
                    const DockerImageSummary& image) {
    if (confirmation != nullptr && confirmation->isPresented()) {
        return;
    }
    delete confirmation;
    confirmation = confirmDestructive(view, deleteTitle(image), "Delete Image", deleteMessage,
                                      [&model, image] {
                                          // Runs to its end whatever becomes of the view.
                                          auto removal = model.remove(image);
                                      });
    confirmation->setPresented(true);
}

} // namespace

// One image: its monogram, title and size, with Run and Delete.
class ImagesView::Row : public SelectableResourceRow {
public:
    Row(ImagesView& view, const DockerImageSummary& image, bool selected,
        ResourceRowContent* content, RowActionButton* run, RowActionButton* remove,
        QWidget* actions)
        : SelectableResourceRow(selected, displayTitle(image),
                                [&view, id = image.id] { view.select(id); }, content, {actions}),
          view_(view), content_(content), run_(run), remove_(remove), actions_(actions),
          image_(image) {}

    static Row* make(ImagesView& view, const DockerImageSummary& image, bool selected,
                     bool allowed) {
        const QString title = displayTitle(image);
        auto* content = new ResourceRowContent(ResourceAvatar::initials(title),
                                               {imageTint, TextStyle::system(11)});
        auto* actions = new QWidget;
        auto* run = new RowActionButton(
            Lucide::play, "Run", "Run " + title, false, selected, [] {}, actions);
        auto* remove = new RowActionButton(
            Lucide::trash, "Delete", "Delete " + title, true, selected, [] {}, actions);
        auto* layout = new QHBoxLayout(actions);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(run);
        layout->addWidget(remove);
        auto* row = new Row(view, image, selected, content, run, remove, actions);
        QObject::connect(run, &QAbstractButton::clicked, row, [row] {
            RuntimeViewModel& model = row->view_.model_;
            const std::string reference = displayTitle(row->image_).toStdString();
            auto task = model.run(reference);
        });
        QObject::connect(remove, &QAbstractButton::clicked, row, [row] {
            confirmRemoval(row, row->confirmation_, row->view_.model_, row->image_);
        });
        row->update(image, selected, allowed);
        return row;
    }

    // False when the image's title changed, which the monogram and the dialog are made from.
    bool update(const DockerImageSummary& image, bool selected, bool allowed) {
        if (displayTitle(image) != displayTitle(image_)) {
            return false;
        }
        image_ = image;
        content_->setTexts(displayTitle(image), qs(ByteSize::formatted(image.size)));
        content_->setSelected(selected);
        if (selected != isSelected()) {
            setSelected(selected);
        }
        run_->setSelected(selected);
        remove_->setSelected(selected);
        if (actions_->isEnabled() != allowed) {
            actions_->setEnabled(allowed);
        }
        return true;
    }

private:
    ImagesView& view_;
    ResourceRowContent* content_;
    RowActionButton* run_;
    RowActionButton* remove_;
    QWidget* actions_;
    DockerImageSummary image_;
    DestructiveConfirmation* confirmation_ = nullptr;
};

ImagesView::ImagesView(RuntimeViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    pullBar_ = new ResourceCreateBar(
        "Image reference, for example alpine:3.20", "Pull", Lucide::download, false, false,
        [&model](const QString& reference) { auto task = model.pull(reference.toStdString()); },
        this);

    list_ = new LazyRowList(SelectableResourceRow::rowHeight,
                            {[this](int index) { return makeRow(index); },
                             [this](QWidget* row, int index) { return refreshRow(row, index); }});
    inspector_ = new InspectorPanel;
    body_ = new ResourceBody(list_, inspector_, Lucide::package, this);

    resourceStatus_ = new ResourceStatus(model, this);
    containerStatus_ = new StatusCard([&model] { return model.containerMessage(); }, this);
    output_ = new OutputCard("Last output", QString());
    outputPadding_ = new QWidget;
    auto* outputLayout = new QVBoxLayout(outputPadding_);
    outputLayout->setContentsMargins(24, 24, 24, 24);
    outputLayout->addWidget(output_);
    // Long messages and a long output scroll together under the list instead of pushing it out
    // of the window.
    messages_ = new MessageArea(this);
    messages_->addCard(resourceStatus_);
    messages_->addCard(containerStatus_);
    messages_->addCard(outputPadding_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pullBar_);
    layout->addWidget(body_, 1);
    layout->addWidget(messages_);
    setAutoFillBackground(true);
    AppTheme::bind(this, [this](const AppTheme& theme) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.windowBackground);
        setPalette(palette);
    });

    connect(&model, &RuntimeViewModel::imagesChanged, this, &ImagesView::refreshList);
    connect(&model, &RuntimeViewModel::imagesErrorMessageChanged, this, &ImagesView::refreshList);
    connect(&model, &RuntimeViewModel::imageDetailsChanged, this, &ImagesView::refreshInspector);
    connect(&model, &RuntimeViewModel::containersChanged, this, &ImagesView::refreshInspector);
    connect(&model, &RuntimeViewModel::busyResourceChanged, this, &ImagesView::refreshEnabling);
    connect(&model, &RuntimeViewModel::isRunningContainerChanged, this,
            &ImagesView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &ImagesView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &ImagesView::refreshList);
    connect(&model, &RuntimeViewModel::unreadListsChanged, this, &ImagesView::refreshList);
    connect(&model, &RuntimeViewModel::containerMessageChanged, containerStatus_,
            &StatusCard::refresh);
    connect(&model, &RuntimeViewModel::containerOutputChanged, this, &ImagesView::refreshOutput);

    refreshEnabling();
    refreshList();
    refreshOutput();
}

ImagesView::~ImagesView() = default;

QString ImagesView::displayTitle(const DockerImageSummary& image) {
    if (image.repositoryTags && !image.repositoryTags->empty()) {
        return qs(image.repositoryTags->front());
    }
    return qs(ResourceIdentifier::shortened(image.id));
}

void ImagesView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refreshList();
}

void ImagesView::setRelativeAge(RelativeAge age) {
    age_ = std::move(age);
    refreshInspector();
}

void ImagesView::select(const std::string& id) {
    if (selectedImageID_ == id) {
        return;
    }
    selectedImageID_ = id;
    list_->refreshRows();
    refreshInspector();
}

void ImagesView::focusPullField() {
    if (isVisible()) {
        pullBar_->focusField();
    } else {
        focusPending_ = true;
    }
}

void ImagesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusPending_) {
        focusPending_ = false;
        pullBar_->focusField();
    }
    refreshInspector();
}

void ImagesView::hideEvent(QHideEvent* event) {
    // Shown again, the inspector asks for its image's details again.
    detailLoadedFor_.reset();
    QWidget::hideEvent(event);
}

bool ImagesView::actionsAllowed() const {
    return !model_.busyResource() && !model_.isRunningContainer() &&
           model_.runtimeState().allowsMutations();
}

const DockerImageSummary* ImagesView::record(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= filtered_.size()) {
        return nullptr;
    }
    const std::size_t position = filtered_[static_cast<std::size_t>(index)];
    return position < model_.images().size() ? &model_.images()[position] : nullptr;
}

const DockerImageSummary* ImagesView::selectedImage() const {
    if (!selectedImageID_) {
        return nullptr;
    }
    for (const DockerImageSummary& image : model_.images()) {
        if (image.id == *selectedImageID_) {
            return &image;
        }
    }
    return nullptr;
}

void ImagesView::refreshList() {
    filtered_.clear();
    std::vector<QString> keys;
    const auto& images = model_.images();
    // Without a query everything matches; the fields are not even built then.
    const bool everything =
        ResourceSearch::matches(searchText_, std::initializer_list<std::optional<QString>>{});
    keys.reserve(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const DockerImageSummary& image = images[i];
        if (everything) {
            filtered_.push_back(i);
            keys.push_back(qs(image.id));
            continue;
        }
        std::optional<QString> tags;
        if (image.repositoryTags) {
            QStringList all;
            for (const std::string& tag : *image.repositoryTags) {
                all << qs(tag);
            }
            tags = all.join(u' ');
        }
        std::optional<QString> architecture;
        if (image.architecture) {
            architecture = qs(*image.architecture);
        }
        if (ResourceSearch::matches(searchText_, {tags, qs(image.id), architecture})) {
            filtered_.push_back(i);
            keys.push_back(qs(image.id));
        }
    }
    const auto down =
        images.empty()
            ? ResourceScreen::runtimeEmptyState(model_, RuntimeViewModel::ResourceList::images,
                                                QStringLiteral("Images"))
            : std::nullopt;
    body_->emptyView()->setLoading(down && down->loading);
    if (model_.imagesErrorMessage()) {
        body_->showError(qs(*model_.imagesErrorMessage()));
    } else if (!filtered_.empty()) {
        body_->showList();
    } else if (down) {
        body_->showEmpty(down->title, down->description);
    } else if (images.empty()) {
        body_->showEmpty("No images",
                         "Pull an image above, or use the Docker CLI against the Tidewell socket.");
    } else {
        body_->showEmpty("No matching images", QStringLiteral("Nothing matches \u201c") +
                                                   searchText_ + QStringLiteral("\u201d."));
    }
    list_->setKeys(std::move(keys));
    refreshInspector();
}

void ImagesView::refreshEnabling() {
    pullBar_->setBusy(model_.busyResource().has_value());
    pullBar_->setActionEnabled(model_.runtimeState().allowsMutations());
    pullBar_->setRefusal(ResourceScreen::refusal(model_, QStringLiteral("nothing was pulled")));
    list_->refreshRows();
    refreshInspector();
}

void ImagesView::refreshInspector() {
    const DockerImageSummary* image = selectedImage();
    ResourceScreen::withdrawWhenGone(inspectorConfirmation_, image != nullptr);
    std::optional<InspectorPanel::Content> content;
    if (image != nullptr) {
        const QString shortID = qs(ResourceIdentifier::shortened(image->id));
        std::optional<DockerImageDetail> detail;
        if (const auto entry = model_.imageDetails().find(image->id);
            entry != model_.imageDetails().end()) {
            detail = entry->second;
        }
        const auto orDash = [](const std::optional<std::string>& value) {
            return value ? qs(*value) : dash;
        };
        QStringList users;
        for (const auto& container :
             ResourceUsage::containersUsingImage(*image, model_.containers())) {
            users << qs(container.name());
        }
        content = InspectorPanel::Content{
            displayTitle(*image),
            shortID,
            std::nullopt,
            {
                {"ID", shortID, true},
                {"Arch", orDash(detail ? detail->architecture : std::nullopt), true},
                {"OS", orDash(detail ? detail->operatingSystem : std::nullopt), false},
                {"Size", qs(ByteSize::formatted(image->size)), false},
                {"Created", age_.format(image->created), false},
                {"Used by", users.isEmpty() ? dash : users.join(", "), false},
            },
        };
    }
    // The buttons act on the image selected when they are pressed.
    inspector_->setContent(
        content,
        [this]() -> QList<QWidget*> {
            return {new InspectorAction("Run", true, false,
                                        [this] {
                                            if (const DockerImageSummary* image = selectedImage()) {
                                                auto task =
                                                    model_.run(displayTitle(*image).toStdString());
                                            }
                                        }),
                    new InspectorAction("Delete", false, true, [this] {
                        if (const DockerImageSummary* image = selectedImage()) {
                            confirmRemoval(inspector_, inspectorConfirmation_, model_, *image);
                        }
                    })};
        },
        actionsAllowed());
    loadSelectedDetail();
}

void ImagesView::loadSelectedDetail() {
    if (!isVisible() || body_->shown() != ResourceBody::Shown::list) {
        detailLoadedFor_.reset();
        return;
    }
    if (detailLoadedFor_ == selectedImageID_) {
        return;
    }
    detailLoadedFor_ = selectedImageID_;
    if (const DockerImageSummary* image = selectedImage()) {
        // Last: an image without tags is recorded at once, which draws the inspector again.
        auto task = model_.loadImageDetail(*image);
    }
}

void ImagesView::refreshOutput() {
    const auto& output = model_.containerOutput();
    if (output) {
        output_->setOutput(qs(*output));
    }
    outputPadding_->setVisible(output.has_value());
}

QWidget* ImagesView::makeRow(int index) {
    const DockerImageSummary* image = record(index);
    return Row::make(*this, *image, selectedImageID_ == image->id, actionsAllowed());
}

bool ImagesView::refreshRow(QWidget* row, int index) {
    const DockerImageSummary* image = record(index);
    return image != nullptr &&
           static_cast<Row*>(row)->update(*image, selectedImageID_ == image->id, actionsAllowed());
}

} // namespace tidewell
