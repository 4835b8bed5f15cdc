#include "InspectorPanel.h"

#include "EmptyInspector.h"
#include "InspectorHeader.h"

#include <QVBoxLayout>

namespace tidewell {

bool InspectorPanel::Content::operator==(const Content& other) const {
    if (title != other.title || subtitle != other.subtitle || pill != other.pill ||
        rows.size() != other.rows.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key != other.rows[i].key || rows[i].value != other.rows[i].value ||
            rows[i].mono != other.rows[i].mono) {
            return false;
        }
    }
    return true;
}

InspectorPanel::InspectorPanel(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void InspectorPanel::setContent(const std::optional<Content>& content,
                                const std::function<QList<QWidget*>()>& makeActions, bool enabled) {
    if (page_ == nullptr || content != content_) {
        if (page_ != nullptr) {
            // Later, not now: a button of the old page may be what led here.
            page_->hide();
            page_->setParent(nullptr);
            page_->deleteLater();
        }
        content_ = content;
        header_ = nullptr;
        stats_ = nullptr;
        if (!content) {
            page_ = new EmptyInspector(this);
        } else {
            page_ = new QWidget(this);
            auto* layout = new QVBoxLayout(page_);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            header_ = new InspectorHeader(content->title, content->subtitle, content->pill,
                                          makeActions(), page_);
            stats_ = new InspectorStatBlock(content->rows, page_);
            layout->addWidget(header_);
            layout->addWidget(stats_, 1);
        }
        layout_->addWidget(page_);
    }
    if (header_ != nullptr && header_->isEnabled() != enabled) {
        header_->setEnabled(enabled);
    }
}

} // namespace tidewell
