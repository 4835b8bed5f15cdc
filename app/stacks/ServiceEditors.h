#pragma once

#include "FileChooser.h"
#include "core/compose/ComposePortDraft.h"
#include "core/compose/ComposePortMapping.h"
#include "core/compose/ComposeStack.h"
#include "core/compose/ComposeVolumeDraft.h"
#include "core/compose/ComposeVolumeMount.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace tidewell {

class EditGate;
class IconTextButton;
class RuntimeViewModel;

// One listed entry of an editor: its texts and its delete button, which removes the entry at
// once (an entry is one line of the file, typed again as quickly).
class EditorEntryRow : public QWidget {
    Q_OBJECT

public:
    EditorEntryRow(QWidget* parent = nullptr) : QWidget(parent) {}

    QPushButton* deleteButton() const { return delete_; }

protected:
    friend class PortsEditor;
    friend class VolumesEditor;
    QPushButton* delete_ = nullptr;
};

// A service's published ports: listed from the model's configuration, added from the form
// when the core's draft accepts it, removed by the entry's delete button.
class PortsEditor : public QWidget {
    Q_OBJECT

public:
    PortsEditor(ComposeStack stack, std::string service, RuntimeViewModel& model, EditGate& gate,
                QWidget* parent = nullptr);

    // "8080 → 80", "127.0.0.1:5432 → 5432/udp", "(auto) → 80".
    static QString label(const ComposePortMapping& mapping);

    // Another record of the same stack, whose file the edits go to from now on.
    void setStack(ComposeStack stack) { stack_ = std::move(stack); }

    ComposePortDraft draft() const;
    QCoro::Task<> add();

    QLineEdit* hostField() const { return host_; }
    QLineEdit* containerField() const { return container_; }
    QLineEdit* bindField() const { return bind_; }
    QComboBox* transportPicker() const { return transport_; }
    IconTextButton* addButton() const { return add_; }
    QLabel* emptyLabel() const { return empty_; }
    std::vector<EditorEntryRow*> entryRows() const { return rows_; }
    // The label texts of the listed entries, in order.
    QStringList listedLabels() const;

private:
    void refreshList();
    void refreshEnabling();
    QCoro::Task<> remove(ComposePortMapping mapping);

    ComposeStack stack_;
    std::string service_;
    RuntimeViewModel& model_;
    QPointer<EditGate> gate_;
    std::vector<ComposePortMapping> shown_;
    bool listed_ = false;
    QLabel* empty_;
    QVBoxLayout* list_;
    std::vector<EditorEntryRow*> rows_;
    QLineEdit* host_;
    QLineEdit* container_;
    QLineEdit* bind_;
    QComboBox* transport_;
    IconTextButton* add_;
};

// A service's volume mounts, with a chooser that fills the source relative to the stack's
// folder.
class VolumesEditor : public QWidget {
    Q_OBJECT

public:
    VolumesEditor(ComposeStack stack, std::string service, RuntimeViewModel& model, EditGate& gate,
                  FileChooser& chooser, QWidget* parent = nullptr);

    // A bind source inside the stack's folder as "./…" (the folder itself "./"); any other
    // source as written.
    static QString displaySource(const ComposeVolumeMount& mount,
                                 const std::filesystem::path& projectDirectory);

    // Another record of the same stack; sources are shown against its folder from now on.
    void setStack(ComposeStack stack);

    ComposeVolumeDraft draft() const;
    QCoro::Task<> add();
    // Asks for a file or a folder and fills the source with it.
    void choosePath(FileChooser::MountKind kind);

    QLineEdit* sourceField() const { return source_; }
    QLineEdit* targetField() const { return target_; }
    QCheckBox* readOnlyBox() const { return readOnly_; }
    QPushButton* chooseButton() const { return choose_; }
    // The choices behind "Choose…": a file or a folder.
    QMenu* chooseMenu() const { return chooseMenu_; }
    IconTextButton* addButton() const { return add_; }
    QLabel* emptyLabel() const { return empty_; }
    std::vector<EditorEntryRow*> entryRows() const { return rows_; }
    // "source → target" (with " ro" when read-only) of the listed entries, in order.
    QStringList listedLabels() const;

private:
    void refreshList();
    void refreshEnabling();
    QCoro::Task<> remove(ComposeVolumeMount mount);

    ComposeStack stack_;
    std::string service_;
    RuntimeViewModel& model_;
    QPointer<EditGate> gate_;
    FileChooser& chooser_;
    std::vector<ComposeVolumeMount> shown_;
    bool listed_ = false;
    QLabel* empty_;
    QVBoxLayout* list_;
    std::vector<EditorEntryRow*> rows_;
    QStringList labels_;
    QLineEdit* source_;
    QPushButton* choose_;
    QMenu* chooseMenu_;
    QLineEdit* target_;
    QCheckBox* readOnly_;
    IconTextButton* add_;
};

} // namespace tidewell
