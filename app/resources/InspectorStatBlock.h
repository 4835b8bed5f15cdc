#pragma once

#include "StatValueText.h"

#include <QScrollArea>
#include <QString>
#include <vector>

class QLabel;

namespace tidewell {

// One key/value line of an inspector card.
struct InspectorStat {
    QString key;
    QString value;
    bool mono = false;
};

// The inspector's key/value card in a scroll view: one row per entry, in order (two rows with
// the same key are both shown); keys in a 96-wide column, values trailing, selectable, wrapping
// (inside a word where one word does not fit).
class InspectorStatBlock : public QScrollArea {
    Q_OBJECT

public:
    explicit InspectorStatBlock(std::vector<InspectorStat> rows, QWidget* parent = nullptr);

    // The key and value labels, by position.
    QLabel* keyLabel(int row) const { return keys_.at(row); }
    StatValueText* valueLabel(int row) const { return values_.at(row); }
    int rowCount() const { return static_cast<int>(keys_.size()); }

private:
    std::vector<QLabel*> keys_;
    std::vector<StatValueText*> values_;
};

} // namespace tidewell
