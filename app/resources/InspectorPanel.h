#pragma once

#include "InspectorStatBlock.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tidewell {

class InspectorHeader;

// The right-hand side of a resource screen: "No Selection", or the selected record's header
// with its actions over its card of facts. What it shows is handed in on every redraw, and it
// builds its widgets again only when that changed, so redraws caused by unrelated model
// changes (a busy marker, another record) leave it, and any dialog it opened, alone.
class InspectorPanel : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString title;
        QString subtitle;
        std::optional<QString> pill;
        std::vector<InspectorStat> rows;

        bool operator==(const Content& other) const;
    };

    explicit InspectorPanel(QWidget* parent = nullptr);

    // `content` none shows "No Selection". `makeActions` builds the header's buttons when the
    // header is built; `enabled` is the rule for all of them together.
    void setContent(const std::optional<Content>& content,
                    const std::function<QList<QWidget*>()>& makeActions, bool enabled);

    // None while nothing is selected.
    InspectorHeader* header() const { return header_; }
    InspectorStatBlock* stats() const { return stats_; }

private:
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    InspectorHeader* header_ = nullptr;
    InspectorStatBlock* stats_ = nullptr;
    std::optional<Content> content_;
};

} // namespace tidewell
