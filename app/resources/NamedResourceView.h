#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

class DestructiveConfirmation;
class InspectorPanel;
class LazyRowList;
class ResourceBody;
class ResourceCreateBar;
class RuntimeViewModel;
class StatusCard;

// What the screens of named resources (volumes, networks) hold alike: the window's search text,
// the key (id or name) of the selected record, the creation bar, the list beside the inspector,
// and the resource message under them. Each screen builds the pieces and fills them.
class NamedResourceView : public QWidget {
    Q_OBJECT

public:
    ~NamedResourceView() override;

    // The window's search text, as typed.
    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // What clicking the row of the record whose key is `key` does.
    void select(const std::string& key);

    ResourceCreateBar* createBar() const { return createBar_; }
    ResourceBody* body() const { return body_; }
    LazyRowList* list() const { return list_; }
    InspectorPanel* inspector() const { return inspector_; }
    StatusCard* resourceStatus() const { return status_; }

protected:
    NamedResourceView(RuntimeViewModel& model, QWidget* parent);

    virtual void refreshList() = 0;
    virtual void refreshInspector() = 0;

    RuntimeViewModel& model_;
    QString searchText_;
    std::optional<std::string> selectedKey_;
    // Positions in the model's list of the records that match the search.
    std::vector<std::size_t> filtered_;

    ResourceCreateBar* createBar_ = nullptr;
    LazyRowList* list_ = nullptr;
    InspectorPanel* inspector_ = nullptr;
    DestructiveConfirmation* inspectorConfirmation_ = nullptr;
    ResourceBody* body_ = nullptr;
    StatusCard* status_ = nullptr;
};

} // namespace tidewell
