#pragma once

#include "DestructiveConfirmation.h"
#include "core/api/DockerContainerSummary.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tidewell {

class ElidedLabel;
class RowActionButton;
class RuntimeViewModel;
class SelectableResourceRow;
struct AppTheme;

// One container's row, on the containers screen and in the overview: the monogram tile with
// its status dot, the name over the image, the published ports, and Start or Stop, Logs and
// Delete (asked first). Selection, enabling and colours follow the model; the record is
// replaced in place when the model lists the container again.
class ContainerRow : public QWidget {
    Q_OBJECT

public:
    ContainerRow(DockerContainerSummary container, RuntimeViewModel& model,
                 std::function<void()> onShowLogs, QWidget* parent = nullptr);

    const DockerContainerSummary& container() const { return container_; }
    // Redraws from a new record of the same container; an equal record changes nothing.
    void setContainer(const DockerContainerSummary& container);

    bool isSelected() const;
    bool isConfirmingDelete() const;

    // The monogram: the Compose service (when labelled) or the name, its first two letters, or
    // its first two characters when it has fewer letters, lower-cased.
    static QString tile(const DockerContainerSummary& container);
    // One of six fixed colours, chosen by the name and stable for the life of the process.
    static QColor tileTint(const std::string& name);

    SelectableResourceRow* row() const { return row_; }
    RowActionButton* toggleButton() const { return toggle_; }
    RowActionButton* logsButton() const { return logs_; }
    RowActionButton* deleteButton() const { return delete_; }
    // The open confirmation, or none before the first press on Delete.
    DestructiveConfirmation* deleteConfirmation() const { return confirmation_; }
    ElidedLabel* nameLabel() const { return name_; }
    ElidedLabel* imageLabel() const { return image_; }
    ElidedLabel* portsLabel() const { return ports_; }

private:
    void askToDelete();
    void refreshRecord();
    void refreshState();
    void refreshColours();

    DockerContainerSummary container_;
    RuntimeViewModel& model_;
    std::function<void()> onShowLogs_;
    SelectableResourceRow* row_;
    QWidget* avatar_;
    ElidedLabel* name_;
    ElidedLabel* image_;
    ElidedLabel* ports_;
    RowActionButton* toggle_;
    RowActionButton* logs_;
    RowActionButton* delete_;
    QWidget* buttons_;
    QPointer<DestructiveConfirmation> confirmation_;
};

} // namespace tidewell
