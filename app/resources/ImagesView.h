#pragma once

#include "app/shell/RelativeAge.h"
#include "core/api/DockerImageSummary.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

class DestructiveConfirmation;
class InspectorPanel;
class LazyRowList;
class MessageArea;
class OutputCard;
class ResourceBody;
class ResourceCreateBar;
class RuntimeViewModel;
class StatusCard;

// The images screen: the pull bar, the engine's images beside the inspector of the selected
// one (its details loaded once per image), run once and delete with confirmation, and the
// resource and container messages with the last run's output under the list.
class ImagesView : public QWidget {
    Q_OBJECT

public:
    explicit ImagesView(RuntimeViewModel& model, QWidget* parent = nullptr);
    ~ImagesView() override;

    // The window's search text, as typed.
    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // How ages are worded; the system clock and the user's locale unless a test fixes them.
    void setRelativeAge(RelativeAge age);

    // The first tag, or the short id of an image without tags.
    static QString displayTitle(const DockerImageSummary& image);

    // What clicking the row of the image with `id` does.
    void select(const std::string& id);
    const std::optional<std::string>& selectedImageID() const { return selectedImageID_; }

    ResourceCreateBar* pullBar() const { return pullBar_; }
    ResourceBody* body() const { return body_; }
    LazyRowList* list() const { return list_; }
    InspectorPanel* inspector() const { return inspector_; }
    StatusCard* resourceStatus() const { return resourceStatus_; }
    StatusCard* containerStatus() const { return containerStatus_; }
    // The last run's output card (hidden while there is none).
    OutputCard* outputCard() const { return output_; }

public slots:
    // The window's request to put the cursor into the pull field ("Run image").
    void focusPullField();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Row;

    bool actionsAllowed() const;
    const DockerImageSummary* record(int index) const;
    const DockerImageSummary* selectedImage() const;
    void refreshList();
    void refreshEnabling();
    void refreshInspector();
    void refreshOutput();
    void loadSelectedDetail();
    QWidget* makeRow(int index);
    bool refreshRow(QWidget* row, int index);

    RuntimeViewModel& model_;
    QString searchText_;
    RelativeAge age_;
    std::optional<std::string> selectedImageID_;
    // The selection whose details were asked for while the list was shown.
    std::optional<std::optional<std::string>> detailLoadedFor_;
    bool focusPending_ = false;
    // Positions in the model's list of the images that match the search.
    std::vector<std::size_t> filtered_;

    ResourceCreateBar* pullBar_;
    LazyRowList* list_;
    InspectorPanel* inspector_;
    DestructiveConfirmation* inspectorConfirmation_ = nullptr;
    ResourceBody* body_;
    StatusCard* resourceStatus_;
    StatusCard* containerStatus_;
    MessageArea* messages_;
    QWidget* outputPadding_;
    OutputCard* output_;
};

} // namespace tidewell
