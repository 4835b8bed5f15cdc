#include "InspectorStatBlock.h"

#include "StatValueText.h"
#include "app/shell/AppTheme.h"
#include "app/shell/CardBackground.h"
#include "app/shell/TextStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace tidewell {
namespace {

// One row with its hairline along the bottom edge (the last row's too).
class StatRow : public QWidget {
public:
    explicit StatRow(QWidget* parent) : QWidget(parent) {
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::of(this).hairline);
    }
};

// The scroll view's content: the window background under everything.
class StatBackground : public QWidget {
public:
    explicit StatBackground(QWidget* parent) : QWidget(parent) {
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::of(this).windowBackground);
    }
};

// A wrapping label whose preferred height is what its text needs at the width it has. A plain
// label prefers the height of a width it guesses, and the card hands the difference out to its
// rows as empty space below their text.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

    QSize sizeHint() const override {
        QSize hint = QLabel::sizeHint();
        if (width() > 0) {
            hint.setHeight(heightForWidth(width()));
        }
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (event->oldSize().width() != width()) {
            updateGeometry();
        }
    }
};

} // namespace

InspectorStatBlock::InspectorStatBlock(std::vector<InspectorStat> rows, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* background = new StatBackground(this);
    auto* card = new CardBackground(QColor(), 6, background);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    for (const InspectorStat& stat : rows) {
        auto* row = new StatRow(card);
        auto* key = new WrappingLabel(row);
        key->setText(stat.key);
        key->setFont(TextStyle::system(11));
        key->setFixedWidth(96);
        key->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        auto* value = new StatValueText(stat.value, row);
        value->setFont(stat.mono ? TextStyle::monospaced(12) : TextStyle::system(12));

        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 9, 12, 9);
        rowLayout->setSpacing(12);
        // Top-aligned, with the smaller key nudged down by the difference in ascent, so the
        // first lines share a baseline however far either text wraps.
        const int nudge = QFontMetrics(value->font()).ascent() - QFontMetrics(key->font()).ascent();
        key->setContentsMargins(0, std::max(0, nudge), 0, 0);
        rowLayout->addWidget(key, 0, Qt::AlignTop);
        rowLayout->addWidget(value, 1, Qt::AlignTop);
        cardLayout->addWidget(row);
        keys_.push_back(key);
        values_.push_back(value);
    }

    auto* outer = new QVBoxLayout(background);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(0);
    outer->addWidget(card);
    outer->addStretch(1);
    setWidget(background);

    AppTheme::bind(this, [this, card](const AppTheme& theme) {
        card->setFill(theme.sidebarBackground);
        card->setBorder(theme.hairline, 0.5);
        for (QLabel* key : keys_) {
            TextStyle::setTextColour(key, theme.textSecondary);
        }
        for (StatValueText* value : values_) {
            TextStyle::setTextColour(value, theme.textPrimary);
        }
    });
}

} // namespace tidewell
