#include "LazyRowList.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace tidewell {
namespace {

// Rows kept built beyond each edge of the view, so a short scroll finds them ready.
constexpr int overscan = 8;

} // namespace

LazyRowList::LazyRowList(int rowHeight, Delegate delegate, QWidget* parent)
    : QScrollArea(parent), rowHeight_(rowHeight), delegate_(std::move(delegate)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window colour shows through between and below the rows.
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowList::layoutRows);
}

void LazyRowList::setKeys(std::vector<QString> keys) {
    keys_ = std::move(keys);
    positions_.clear();
    positions_.reserve(static_cast<qsizetype>(keys_.size()));
    for (int index = 0; index < count(); ++index) {
        QString& key = keys_[static_cast<std::size_t>(index)];
        // A key listed twice would share one row; the later one gets a key of its own.
        if (positions_.contains(key)) {
            key += QChar(0) + QString::number(index);
        }
        positions_.insert(key, index);
    }
    // Rows of keys that left go now; the others are refreshed where they stand.
    for (auto it = rows_.begin(); it != rows_.end();) {
        const auto position = positions_.constFind(it.key());
        if (position == positions_.constEnd()) {
            discard(it.value());
            it = rows_.erase(it);
            continue;
        }
        if (!delegate_.refresh(it.value(), position.value())) {
            discard(it.value());
            it = rows_.erase(it);
            continue;
        }
        ++it;
    }
    content_->setMinimumHeight(count() * rowHeight_);
    content_->setMaximumHeight(count() * rowHeight_);
    layoutRows();
}

void LazyRowList::refreshRows() {
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!delegate_.refresh(it.value(), positions_.value(it.key()))) {
            discard(it.value());
            it = rows_.erase(it);
            continue;
        }
        ++it;
    }
    layoutRows();
}

QWidget* LazyRowList::showRow(const QString& key) {
    const auto position = positions_.constFind(key);
    if (position == positions_.constEnd()) {
        return nullptr;
    }
    ensureVisible(0, position.value() * rowHeight_ + rowHeight_ / 2, 0, rowHeight_);
    layoutRows();
    return rows_.value(key, nullptr);
}

bool LazyRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        layoutRows();
    }
    return QScrollArea::eventFilter(watched, event);
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutRows();
}

void LazyRowList::layoutRows() {
    if (keys_.empty()) {
        for (QWidget* row : std::as_const(rows_)) {
            discard(row);
        }
        rows_.clear();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = std::max(viewport()->height(), rowHeight_);
    const int first = std::max(0, top / rowHeight_ - overscan);
    const int last = std::min(count() - 1, (top + height) / rowHeight_ + overscan);

    for (auto it = rows_.begin(); it != rows_.end();) {
        const int index = positions_.value(it.key(), -1);
        if (index < first || index > last) {
            discard(it.value());
            it = rows_.erase(it);
            continue;
        }
        ++it;
    }
    const int width = content_->width();
    for (int index = first; index <= last; ++index) {
        const QString& key = keys_[static_cast<std::size_t>(index)];
        QWidget* row = rows_.value(key, nullptr);
        if (row == nullptr) {
            row = delegate_.make(index);
            row->setParent(content_);
            rows_.insert(key, row);
        }
        const QRect place(0, index * rowHeight_, width, rowHeight_);
        if (row->geometry() != place) {
            row->setGeometry(place);
        }
        if (!row->isVisible()) {
            row->show();
        }
    }
}

void LazyRowList::discard(QWidget* row) {
    // Later, not now: the row may be the one whose own action led here.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

} // namespace tidewell
