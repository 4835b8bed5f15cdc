#include "MessageArea.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tidewell {

MessageArea::MessageArea(QWidget* screen) : QScrollArea(screen), screen_(screen) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    cards_ = new QVBoxLayout(column_);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(0);
    // The height for the column's width decides when it scrolls; its least height would be
    // that of its texts broken at every chance, which would always ask for a scroll bar.
    column_->setMinimumHeight(1);
    setWidget(column_);
    // The screen's background shows through, as it does behind cards laid out without the area.
    column_->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    // Refitted whenever the column lays itself out anew (a card shown, hidden or given new text)
    // and whenever the screen's height changes.
    column_->installEventFilter(this);
    screen_->installEventFilter(this);
}

int MessageArea::limit(int shared) {
    return std::max(shared * 2 / 5, 44);
}

void MessageArea::addCard(QWidget* card) {
    cards_->addWidget(card);
}

bool MessageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_ && event->type() == QEvent::LayoutRequest && !fitPending_) {
        // After the column has taken its new layout.
        fitPending_ = true;
        QTimer::singleShot(0, this, [this] {
            fitPending_ = false;
            fit();
        });
    } else if (watched == screen_ && event->type() == QEvent::Resize) {
        fit();
    }
    return QScrollArea::eventFilter(watched, event);
}

void MessageArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

void MessageArea::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Fonts are known only once shown.
    fit();
}

void MessageArea::fit() {
    // Measured as it will be drawn: a card never shown yet has not taken its style's fonts.
    column_->ensurePolished();
    // Across the screen's whole width, also before the screen has laid the area out.
    const int width = std::max(this->width(), screen_->width());
    const int needed = column_->hasHeightForWidth() ? column_->heightForWidth(width)
                                                    : column_->sizeHint().height();
    const int shown = std::min(std::max(needed, 0), limit(screen_->height()));
    if (shown != height() || minimumHeight() != shown) {
        setFixedHeight(shown);
    }
}

} // namespace tidewell
