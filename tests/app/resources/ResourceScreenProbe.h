#pragma once

#include "app/resources/DestructiveConfirmation.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorPanel.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/LazyRowList.h"
#include "app/resources/ResourceRowContent.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/ElidedLabel.h"
#include "tests/app/support/SteppedTransport.h"

#include <QLabel>
#include <QStringList>
#include <algorithm>

// Reads a resource screen the way a person sees it: the rows' titles, their buttons, the
// inspector's facts and the open confirmation.
namespace tidewell::test {

inline SelectableResourceRow* rowOf(LazyRowList* list, const QString& key) {
    return static_cast<SelectableResourceRow*>(list->showRow(key));
}

// The accessibility labels (the titles) of the listed rows, in order.
inline QStringList rowTitles(LazyRowList* list) {
    QStringList titles;
    const std::vector<QString> keys = list->keys();
    for (const QString& key : keys) {
        titles << rowOf(list, key)->selectButton()->accessibleName();
    }
    return titles;
}

inline ResourceRowContent* contentOf(SelectableResourceRow* row) {
    return row->findChild<ResourceRowContent*>();
}

inline RowActionButton* rowButton(SelectableResourceRow* row, const QString& accessibleName) {
    for (RowActionButton* button : row->findChildren<RowActionButton*>()) {
        if (button->accessibleName() == accessibleName) {
            return button;
        }
    }
    return nullptr;
}

// The one confirmation on screen, or none.
inline DestructiveConfirmation* presentedConfirmation(QWidget* root) {
    for (auto* confirmation : root->findChildren<DestructiveConfirmation*>()) {
        if (confirmation->isPresented()) {
            return confirmation;
        }
    }
    return nullptr;
}

// The value the inspector's card shows for `key`; "<none>" when it has no such row.
inline QString statValue(InspectorPanel* inspector, const QString& key) {
    InspectorStatBlock* stats = inspector->stats();
    if (stats == nullptr) {
        return "<none>";
    }
    for (int row = 0; row < stats->rowCount(); ++row) {
        if (stats->keyLabel(row)->text() == key) {
            return stats->valueLabel(row)->text();
        }
    }
    return "<none>";
}

inline QString inspectorTitle(InspectorPanel* inspector) {
    return inspector->header() != nullptr ? inspector->header()->titleLabel()->text()
                                          : QString("<no selection>");
}

inline long requestCount(const SteppedTransport& transport, const std::string& line) {
    const auto lines = transport.requests();
    return std::count(lines.begin(), lines.end(), line);
}

} // namespace tidewell::test
