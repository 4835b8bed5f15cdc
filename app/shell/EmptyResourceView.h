#pragma once

#include "Lucide.h"

#include <QWidget>

class QLabel;

namespace tidewell {

class BusyIndicator;
class LucideIcon;

// The empty state of a list: an icon, a title and a centred description at most 420 wide. While
// the list is still being read, a turning progress indicator stands in place of the icon.
class EmptyResourceView : public QWidget {
    Q_OBJECT

public:
    EmptyResourceView(const QString& title, const QString& description, Lucide icon,
                      QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    LucideIcon* iconView() const { return icon_; }
    BusyIndicator* progressView() const { return progress_; }

    void setLoading(bool loading);
    bool isLoading() const { return loading_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    LucideIcon* icon_;
    BusyIndicator* progress_;
    bool loading_ = false;
    QLabel* title_;
    QLabel* description_;
};

} // namespace tidewell
