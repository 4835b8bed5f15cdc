#pragma once

#include "app/shell/Lucide.h"

#include <QWidget>

class QStackedLayout;

namespace tidewell {

class EmptyResourceView;
class MessageCard;
class ResourceSplitPane;

// The main area of a resource screen, showing exactly one of: the list's error card (orange,
// in place of the list), the list beside its inspector, or the list's empty state.
class ResourceBody : public QWidget {
    Q_OBJECT

public:
    enum class Shown { error, list, empty };

    ResourceBody(QWidget* list, QWidget* inspector, Lucide emptyIcon, QWidget* parent = nullptr);

    void showError(const QString& message);
    void showList();
    void showEmpty(const QString& title, const QString& description);

    Shown shown() const { return shown_; }
    MessageCard* errorCard() const { return errorCard_; }
    ResourceSplitPane* splitPane() const { return pane_; }
    EmptyResourceView* emptyView() const { return empty_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showPage(Shown shown);

    Shown shown_ = Shown::empty;
    QStackedLayout* stack_;
    QWidget* errorPage_;
    MessageCard* errorCard_;
    ResourceSplitPane* pane_;
    QWidget* emptyPage_;
    EmptyResourceView* empty_;
};

// The system's orange for warnings, in the variant of the palette in force at `widget`.
QColor systemOrange(const QWidget* widget);
// Recolours a message card's icon and text.
void tintMessageCard(MessageCard* card, const QColor& tint);

} // namespace tidewell
