#pragma once

#include "app/state/RuntimeViewModel.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLayout;
class QWidget;

namespace tidewell {

class DestructiveConfirmation;
class ResourceBody;

// What the screens of named resources (volumes, networks) share: the layout, the filtered list
// with its empty and error states, and the confirmed delete.
namespace ResourceScreen {

// The top row over the body, which takes the spare height, over the status line (a long one
// scrolls in a bounded room), all on the window's background.
void layOut(QWidget& screen, QWidget* top, QWidget* body, QWidget* status);
void layOut(QWidget& screen, QLayout* top, QWidget* body, QWidget* status);

// The record shown at `index` of the filtered list, or none.
template <typename Record>
const Record* at(const std::vector<Record>& records, const std::vector<std::size_t>& filtered,
                 int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= filtered.size()) {
        return nullptr;
    }
    const std::size_t position = filtered[static_cast<std::size_t>(index)];
    return position < records.size() ? &records[position] : nullptr;
}

// The record whose `field` is `key`, or none.
template <typename Record>
const Record* find(const std::vector<Record>& records, const std::optional<std::string>& key,
                   std::string Record::*field) {
    if (!key) {
        return nullptr;
    }
    for (const Record& record : records) {
        if (record.*field == *key) {
            return &record;
        }
    }
    return nullptr;
}

struct EmptyTexts {
    QString noneTitle;
    QString noneDescription;
    QString noMatchTitle;
    // What the list holds, for the empty state while the runtime does not answer ("Volumes").
    QString things;
};

// An empty state that the runtime, not the user's records, explains.
struct RuntimeEmptyState {
    QString title;
    QString description;
    // The list is being read: a progress indicator in place of the icon.
    bool loading = false;
};

// While the runtime does not answer, an empty list says nothing about the user's records: the
// empty state names the runtime's state (its title, then its detail) instead of "No …". Once it
// answers, a list not read since it came up is loading ("Loading volumes…"). None otherwise.
std::optional<RuntimeEmptyState> runtimeEmptyState(const RuntimeViewModel& model,
                                                   RuntimeViewModel::ResourceList list,
                                                   const QString& things);

// Why the creation bar's Return did nothing, or none when the model would take the text:
// "Runtime unavailable — nothing was pulled. …". `nothingDone` is "nothing was pulled".
std::optional<QString> refusal(const RuntimeViewModel& model, const QString& nothingDone);

// The body's error, list, empty or no-match state; an empty list while the runtime does not
// answer shows the runtime's state, and one not yet read since it came up shows it loading.
void showState(ResourceBody& body, const std::optional<std::string>& error, bool anyShown,
               bool anyAtAll, const EmptyTexts& texts, const QString& searchText,
               const RuntimeViewModel& model, RuntimeViewModel::ResourceList list);

// Asks first, then runs `remove`; a second ask while the first is on screen is ignored.
void confirmRemoval(QWidget* parent, DestructiveConfirmation*& confirmation,
                    const QString& question, const QString& confirmTitle, const QString& message,
                    std::function<void()> remove);

// Puts away the inspector's open question once its record is gone from the model's list:
// confirming it then could only fail.
void withdrawWhenGone(DestructiveConfirmation* confirmation, bool recordListed);

// The inspector's Delete.
QList<QWidget*> deleteAction(std::function<void()> action);

// True when nothing is typed, so that every record matches.
bool matchesEverything(const QString& searchText);

// The positions in `records` that `matches` keeps; without a query everything matches and
// `matches` is not even called.
template <typename Record, typename Matches>
std::vector<std::size_t> filter(const std::vector<Record>& records, const QString& searchText,
                                Matches matches) {
    std::vector<std::size_t> kept;
    const bool everything = matchesEverything(searchText);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (everything || matches(records[i])) {
            kept.push_back(i);
        }
    }
    return kept;
}

} // namespace ResourceScreen

} // namespace tidewell
