#include "NamedResourceView.h"

#include "LazyRowList.h"

namespace tidewell {

NamedResourceView::NamedResourceView(RuntimeViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {}

NamedResourceView::~NamedResourceView() = default;

void NamedResourceView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refreshList();
}

void NamedResourceView::select(const std::string& key) {
    if (selectedKey_ == key) {
        return;
    }
    selectedKey_ = key;
    list_->refreshRows();
    refreshInspector();
}

} // namespace tidewell
