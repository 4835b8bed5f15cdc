#include "ResourceScreen.h"

#include "DestructiveConfirmation.h"
#include "InspectorAction.h"
#include "ResourceBody.h"
#include "app/shell/AppTheme.h"
#include "app/shell/DisplayText.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageArea.h"
#include "app/shell/ResourceSearch.h"
#include "app/state/RuntimeViewModel.h"

#include <QVBoxLayout>
#include <initializer_list>

namespace tidewell::ResourceScreen {
namespace {

void layOut(QWidget& screen, const std::function<void(QVBoxLayout&)>& addTop, QWidget* body,
            QWidget* status) {
    auto* layout = new QVBoxLayout(&screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addTop(*layout);
    layout->addWidget(body, 1);
    // A long message scrolls in its own bounded room under the list.
    auto* messages = new MessageArea(&screen);
    messages->addCard(status);
    layout->addWidget(messages);
    screen.setAutoFillBackground(true);
    AppTheme::bind(&screen, [&screen](const AppTheme& theme) {
        QPalette palette = screen.palette();
        palette.setColor(QPalette::Window, theme.windowBackground);
        screen.setPalette(palette);
    });
}

} // namespace

void layOut(QWidget& screen, QWidget* top, QWidget* body, QWidget* status) {
    layOut(
        screen, [top](QVBoxLayout& layout) { layout.addWidget(top); }, body, status);
}

void layOut(QWidget& screen, QLayout* top, QWidget* body, QWidget* status) {
    layOut(
        screen, [top](QVBoxLayout& layout) { layout.addLayout(top); }, body, status);
}

std::optional<RuntimeEmptyState> runtimeEmptyState(const RuntimeViewModel& model,
                                                   RuntimeViewModel::ResourceList list,
                                                   const QString& things) {
    const RuntimeState& state = model.runtimeState();
    if (state.isHealthy()) {
        if (!model.isUnread(list)) {
            return std::nullopt;
        }
        // The runtime has just come up and this list is on its way: empty says nothing yet.
        return RuntimeEmptyState{QStringLiteral("Loading ") + things.toLower() +
                                     QStringLiteral("…"),
                                 things + QStringLiteral(" appear here as soon as the runtime "
                                                         "lists them."),
                                 true};
    }
    QString description = things + QStringLiteral(" are listed here once the runtime answers.");
    if (const auto detail = state.detail()) {
        QString reason = qs(*detail).trimmed();
        // The engine's messages and the system's error texts end without a full stop: without
        // one the reason would run on into the next sentence.
        if (!reason.isEmpty()) {
            if (!reason.endsWith(u'.') && !reason.endsWith(u'!') && !reason.endsWith(u'?')) {
                reason += u'.';
            }
            description = reason + u' ' + description;
        }
    }
    return RuntimeEmptyState{qs(state.title()), description, false};
}

std::optional<QString> refusal(const RuntimeViewModel& model, const QString& nothingDone) {
    QString why;
    if (!model.runtimeState().allowsMutations()) {
        why = qs(model.runtimeState().title()) + QStringLiteral(" \u2014 ") + nothingDone +
              QStringLiteral(". Try again once the runtime is ready.");
    } else if (model.busyResource()) {
        why = QStringLiteral("Another action is running \u2014 ") + nothingDone +
              QStringLiteral(". Try again when it has finished.");
    } else {
        return std::nullopt;
    }
    return why;
}

void showState(ResourceBody& body, const std::optional<std::string>& error, bool anyShown,
               bool anyAtAll, const EmptyTexts& texts, const QString& searchText,
               const RuntimeViewModel& model, RuntimeViewModel::ResourceList list) {
    const auto down = anyAtAll ? std::nullopt : runtimeEmptyState(model, list, texts.things);
    body.emptyView()->setLoading(down && down->loading);
    if (error) {
        body.showError(qs(*error));
    } else if (anyShown) {
        body.showList();
    } else if (down) {
        body.showEmpty(down->title, down->description);
    } else if (!anyAtAll) {
        body.showEmpty(texts.noneTitle, texts.noneDescription);
    } else {
        body.showEmpty(texts.noMatchTitle, QStringLiteral("Nothing matches \u201c") + searchText +
                                               QStringLiteral("\u201d."));
    }
}

void confirmRemoval(QWidget* parent, DestructiveConfirmation*& confirmation,
                    const QString& question, const QString& confirmTitle, const QString& message,
                    std::function<void()> remove) {
    if (confirmation != nullptr && confirmation->isPresented()) {
        return;
    }
    delete confirmation;
    confirmation = confirmDestructive(parent, question, confirmTitle, message, std::move(remove));
    confirmation->setPresented(true);
}

void withdrawWhenGone(DestructiveConfirmation* confirmation, bool recordListed) {
    if (!recordListed && confirmation != nullptr && confirmation->isPresented()) {
        confirmation->setPresented(false);
    }
}

QList<QWidget*> deleteAction(std::function<void()> action) {
    return {new InspectorAction("Delete", false, true, std::move(action))};
}

bool matchesEverything(const QString& searchText) {
    return ResourceSearch::matches(searchText, std::initializer_list<std::optional<QString>>{});
}

} // namespace tidewell::ResourceScreen
