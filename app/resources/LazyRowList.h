#pragma once

#include <QHash>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

namespace tidewell {

// A scrolling list of rows of one fixed height, built lazily: only the rows in view (and a few
// around them) exist as widgets. Rows are known by a key; when the keys change, a row whose key
// stays keeps its widget and is brought up to date in place, so a refresh that changes one
// record touches one row, and a list of thousands costs what the visible rows cost.
class LazyRowList : public QScrollArea {
    Q_OBJECT

public:
    struct Delegate {
        // Builds the row for the key at `index`.
        std::function<QWidget*(int index)> make;
        // Brings the existing row of the key at `index` up to date; false when the row cannot
        // show it and must be built again.
        std::function<bool(QWidget* row, int index)> refresh;
    };

    LazyRowList(int rowHeight, Delegate delegate, QWidget* parent = nullptr);

    // The keys in display order. Built rows whose key stays are refreshed; the others go.
    void setKeys(std::vector<QString> keys);
    // Refreshes every built row (something all rows read changed, such as an enabling rule).
    void refreshRows();

    int count() const { return static_cast<int>(keys_.size()); }
    const std::vector<QString>& keys() const { return keys_; }
    // The row of `key`, scrolled into view and built; none when the key is not listed.
    QWidget* showRow(const QString& key);
    // The row of `key` when it is built; none otherwise.
    QWidget* builtRow(const QString& key) const { return rows_.value(key, nullptr); }
    int builtRowCount() const { return static_cast<int>(rows_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A taller view shows rows that were not built yet, even when the width stays.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Builds the rows in view, places them, and lets go of the rows far from view.
    void layoutRows();
    void discard(QWidget* row);

    int rowHeight_;
    Delegate delegate_;
    QWidget* content_;
    std::vector<QString> keys_;
    QHash<QString, int> positions_;
    QHash<QString, QWidget*> rows_;
};

} // namespace tidewell
