#pragma once

#include "app/shell/CardBackground.h"
#include "core/compose/ComposeProjectModel.h"
#include "core/compose/ComposeService.h"
#include "core/compose/ComposeServiceStatus.h"
#include "core/compose/ComposeStack.h"

#include <QCoroTask>
#include <QLabel>
#include <QScrollArea>
#include <cstdint>
#include <map>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tidewell {

class EditGate;
class ElidedLabel;
class FileChooser;
class IconTextButton;
class MessageCard;
class PortsEditor;
class RuntimeViewModel;
class VolumesEditor;
class WrappingLabel;
class WrappingTextView;

// The faint rounded card the detail page groups its parts on.
class DetailCard : public CardBackground {
    Q_OBJECT

public:
    explicit DetailCard(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshFill();
};

// One line of text cut in the middle where it does not fit, which the user can select; the
// whole text is its tooltip.
class SelectableElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit SelectableElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// One service of the stack's configuration: name, image, restart policy and its two editors.
class ServiceCard : public DetailCard {
    Q_OBJECT

public:
    ServiceCard(const ComposeStack& stack, const ComposeService& service, RuntimeViewModel& model,
                EditGate& gate, FileChooser& chooser, QWidget* parent = nullptr);

    void update(const ComposeService& service);
    // Another record of the same stack: the editors edit its file from now on.
    void setStack(const ComposeStack& stack);

    WrappingLabel* nameLabel() const { return name_; }
    ElidedLabel* imageLabel() const { return image_; }
    QLabel* restartLabel() const { return restart_; }
    PortsEditor* portsEditor() const { return ports_; }
    VolumesEditor* volumesEditor() const { return volumes_; }

private:
    WrappingLabel* name_;
    ElidedLabel* image_;
    QLabel* restart_;
    PortsEditor* ports_;
    VolumesEditor* volumes_;
};

// The compose file's text, white on black whatever the palette, between 180 and 400 high. The
// text is shown in a text view, which lays out only the lines in sight: a label would lay the
// whole file out each time it is measured.
class ComposeTextViewer : public CardBackground {
    Q_OBJECT

public:
    explicit ComposeTextViewer(QWidget* parent = nullptr);
    void setText(const QString& text);
    WrappingTextView* textView() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    WrappingTextView* text_;
};

// One stack on a page of its own: the latest stack message, the header with its state and Up,
// Down and Restart, a card per service with the port and volume editors, and the compose file.
class StackDetailView : public QScrollArea {
    Q_OBJECT

public:
    StackDetailView(ComposeStack stack, RuntimeViewModel& model, FileChooser& chooser,
                    QWidget* parent = nullptr);
    ~StackDetailView() override;

    const ComposeStack& stack() const { return stack_; }
    // Shows another record of the same stack (a new name or file) in place, keeping what was
    // typed, the scroll position and the keyboard focus.
    void setStack(ComposeStack stack);

    // "Not inspected", "Running", "Partial" or "Stopped".
    QString aggregateState() const;
    int runningCount() const;
    // Running out of all services: those `ps` lists and the configured ones without a container.
    ComposeServiceCount serviceCount() const;
    const std::optional<QString>& composeText() const { return composeText_; }
    EditGate& editGate() const { return *gate_; }
    bool isComposeFileExpanded() const { return expanded_; }
    void setComposeFileExpanded(bool expanded);

    MessageCard* messageCard() const { return message_; }
    WrappingLabel* nameLabel() const { return name_; }
    SelectableElidedLabel* pathLabel() const { return path_; }
    QLabel* stateLabel() const { return state_; }
    QLabel* runningLabel() const { return running_; }
    IconTextButton* upButton() const { return up_; }
    IconTextButton* downButton() const { return down_; }
    IconTextButton* restartButton() const { return restart_; }
    QLabel* noServicesLabel() const { return noServices_; }
    MessageCard* configMissingCard() const { return configMissing_; }
    // The card of a service while the configuration lists it; the cards in order.
    ServiceCard* serviceCard(const std::string& name) const;
    std::vector<ServiceCard*> serviceCards() const;
    IconTextButton* composeFileToggle() const { return toggle_; }
    QLabel* unreadableLabel() const { return unreadable_; }
    ComposeTextViewer* composeViewer() const { return viewer_; }

    // Reads the compose file again, off the main thread, as the page does when the configuration
    // changes; `composeText` follows once the read has ended.
    void readComposeText();
    // True from a read's start until the newest read has ended.
    bool isReadingComposeFile() const { return readingComposeFile_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> readComposeFile(std::uint64_t read);
    void refreshMessage();
    void placeMessage();
    void refreshHeader();
    void refreshServices();
    void refreshComposeCard();
    void configChanged();

    ComposeStack stack_;
    RuntimeViewModel& model_;
    FileChooser& chooser_;
    EditGate* gate_;
    std::optional<QString> composeText_;
    // Reads started; a read's answer counts only while it is the newest.
    std::uint64_t composeReads_ = 0;
    bool readingComposeFile_ = false;
    std::optional<ComposeProjectModel> lastConfig_;
    bool loadStarted_ = false;
    bool placing_ = false;
    bool expanded_ = false;

    QVBoxLayout* layout_;
    QScrollArea* messageArea_;
    MessageCard* message_;
    WrappingLabel* name_;
    SelectableElidedLabel* path_;
    QLabel* state_;
    QLabel* running_;
    IconTextButton* up_;
    IconTextButton* down_;
    IconTextButton* restart_;
    QWidget* services_;
    QVBoxLayout* servicesLayout_;
    QLabel* noServices_;
    MessageCard* configMissing_;
    std::map<std::string, ServiceCard*> cards_;
    IconTextButton* toggle_;
    QWidget* composeBody_;
    QLabel* unreadable_;
    ComposeTextViewer* viewer_;
};

} // namespace tidewell
