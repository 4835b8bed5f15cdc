#pragma once

#include "DestructiveConfirmation.h"
#include "ResourceAvatar.h"
#include "ResourceRowContent.h"
#include "RowActionButton.h"
#include "SelectableResourceRow.h"

#include <QString>
#include <functional>
#include <utility>

namespace tidewell {

// A row of a named resource (a volume, a network): its monogram, name and details, with a
// Delete button that asks before it removes the record as it was when the question was asked.
// What differs between kinds is handed in as `Kind`.
template <typename Record> class DeletableResourceRow : public SelectableResourceRow {
public:
    struct Kind {
        // Lower case, as it reads in "Delete network NAME".
        QString noun;
        ResourceRowContent::Style style;
        std::function<void(ResourceRowContent&, const Record&)> setTexts;
        std::function<void(QWidget*, DestructiveConfirmation*&, const Record&)> confirmRemoval;
    };

    static DeletableResourceRow* make(Kind kind, const Record& record, bool selected, bool allowed,
                                      std::function<void()> select) {
        const QString name = QString::fromStdString(record.name);
        auto* content = new ResourceRowContent(ResourceAvatar::initials(name), kind.style);
        auto* remove = new RowActionButton(
            Lucide::trash, "Delete", "Delete " + kind.noun + " " + name, true, selected, [] {});
        auto* row = new DeletableResourceRow(std::move(kind), record, selected, content, remove,
                                             std::move(select));
        row->update(record, selected, allowed);
        return row;
    }

    // False when the name changed, which the monogram, the labels and the dialog are made of.
    bool update(const Record& record, bool selected, bool allowed) {
        if (record.name != record_.name) {
            return false;
        }
        record_ = record;
        kind_.setTexts(*content_, record);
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
    DeletableResourceRow(Kind kind, const Record& record, bool selected,
                         ResourceRowContent* content, RowActionButton* remove,
                         std::function<void()> select)
        : SelectableResourceRow(selected, QString::fromStdString(record.name), std::move(select),
                                content, {remove}),
          kind_(std::move(kind)), content_(content), remove_(remove), record_(record) {
        connect(remove, &QAbstractButton::clicked, this,
                [this] { kind_.confirmRemoval(this, confirmation_, record_); });
    }

    Kind kind_;
    ResourceRowContent* content_;
    RowActionButton* remove_;
    Record record_;
    DestructiveConfirmation* confirmation_ = nullptr;
};

} // namespace tidewell
