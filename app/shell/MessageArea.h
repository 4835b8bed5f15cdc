#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace tidewell {

// The message and output cards of a screen, in one column beside its list: as tall as the cards
// need, up to a share of the screen's height past which the column scrolls. A long engine answer
// then neither squeezes the list to nothing nor is cut mid-line out of reach; short messages
// take exactly the room they would take without it. Takes no room while every card is hidden.
class MessageArea : public QScrollArea {
    Q_OBJECT

public:
    // `screen` is the widget whose height the cards share with the list; it owns the area.
    explicit MessageArea(QWidget* screen);

    // The most height messages take of `shared`: two fifths, but always a one-line card.
    static int limit(int shared);

    // Appends a card (with whatever padding it brings) to the column; the column follows its
    // showing, hiding and new texts by itself.
    void addCard(QWidget* card);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    QWidget* screen_;
    QWidget* column_;
    QVBoxLayout* cards_;
    bool fitPending_ = false;
};

} // namespace tidewell
