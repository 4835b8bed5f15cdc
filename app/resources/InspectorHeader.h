#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace tidewell {

class ElidedLabel;

// The inspector's head: the title on one line (cut at the end) with an optional pill beside
// it, the monospaced subtitle (cut in the middle), and the row of action buttons.
class InspectorHeader : public QWidget {
    Q_OBJECT

public:
    InspectorHeader(const QString& title, const QString& subtitle,
                    const std::optional<QString>& pill, QList<QWidget*> actions,
                    QWidget* parent = nullptr);

    ElidedLabel* titleLabel() const { return title_; }
    ElidedLabel* subtitleLabel() const { return subtitle_; }
    // None when the header has no pill.
    QLabel* pillLabel() const { return pill_; }

private:
    ElidedLabel* title_;
    ElidedLabel* subtitle_;
    QLabel* pill_ = nullptr;
};

} // namespace tidewell
