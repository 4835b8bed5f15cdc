#pragma once

#include "app/shell/MessageCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/WrappingTextView.h"

#include <QLabel>
#include <QPoint>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace tidewell::test {

// A screen's part of the window at the window's least size (1040 by 680): the sidebar and the
// header take the rest.
inline const QSize leastScreenSize(1040 - 210, 622);

// Holds a screen as the window holds it: the window's own least size stands, so a screen that
// asks for more height is squeezed into the height there is. The slot owns the screen.
class ScreenSlot : public QWidget {
public:
    explicit ScreenSlot(QWidget* screen) {
        setMinimumSize(leastScreenSize);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
    }
};

// A long engine answer as the model words it: fourteen lines, some wider than any screen.
inline std::string longEngineMessage(const std::string& first) {
    std::string text = first;
    for (int line = 1; line <= 13; ++line) {
        text += "\nline " + std::to_string(line) +
                ": error response from daemon: failed to resolve reference "
                "\"registry.example.internal:5000/customer-portal/frontend-web-server:2024.11.3\": "
                "unexpected status from HEAD request: 503 Service Unavailable";
    }
    return text + "\nlast line of the message";
}

// The text a message's label or an output's text view shows.
inline QString shownText(const QWidget* message) {
    if (const auto* view = qobject_cast<const WrappingTextView*>(message)) {
        return view->text();
    }
    return static_cast<const QLabel*>(message)->text();
}

// What keeps the text of one card's label (or text view) from the user, or empty when every line
// of it is either in view or can be scrolled into view within `screen`: the label is as tall as
// its wrapped text (a text view as tall as it asks to be, scrolling the rest itself), no wider
// than the screen, and every widget around it up to the screen holds it whole unless it is the
// content of a scroll area, whose range reaches all of it.
inline std::string unreachable(const QWidget* label, const QWidget* screen) {
    const std::string name = shownText(label).left(24).toStdString();
    const int right = label->mapTo(screen, QPoint(label->width(), 0)).x();
    if (right > screen->width()) {
        return name + ": reaches " + std::to_string(right) + " in a screen " +
               std::to_string(screen->width()) + " wide";
    }
    if (label->height() < label->heightForWidth(label->width())) {
        return name + ": " + std::to_string(label->height()) + " high for text that needs " +
               std::to_string(label->heightForWidth(label->width()));
    }
    const QWidget* child = label;
    for (const QWidget* parent = label->parentWidget(); child != screen && parent != nullptr;
         child = parent, parent = parent->parentWidget()) {
        auto* area = qobject_cast<const QScrollArea*>(parent->parentWidget());
        if (area != nullptr && parent == area->viewport()) {
            const int hidden = child->height() - parent->height();
            if (hidden > area->verticalScrollBar()->maximum()) {
                return name + ": its scroll area reaches " +
                       std::to_string(area->verticalScrollBar()->maximum()) + " of " +
                       std::to_string(hidden) + " hidden pixels";
            }
            continue;
        }
        if (!parent->rect().contains(child->geometry())) {
            return name + ": cut by " + parent->metaObject()->className();
        }
    }
    return {};
}

// The texts of the message and output cards shown in `screen`.
inline std::vector<const QWidget*> shownMessages(const QWidget* screen) {
    std::vector<const QWidget*> labels;
    for (const MessageCard* card : screen->findChildren<MessageCard*>()) {
        labels.push_back(card->titleLabel());
    }
    for (const OutputCard* card : screen->findChildren<OutputCard*>()) {
        labels.push_back(card->outputView());
    }
    std::erase_if(labels, [screen](const QWidget* label) {
        return !label->isVisibleTo(screen) || shownText(label).isEmpty();
    });
    return labels;
}

// The labels of every message and output card shown in `screen` that keep text out of reach.
inline std::vector<std::string> unreachableMessages(const QWidget* screen) {
    std::vector<std::string> faults;
    for (const QWidget* label : shownMessages(screen)) {
        if (std::string fault = unreachable(label, screen); !fault.empty()) {
            faults.push_back(std::move(fault));
        }
    }
    return faults;
}

} // namespace tidewell::test
