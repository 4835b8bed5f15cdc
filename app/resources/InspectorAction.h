#pragma once

#include <QAbstractButton>
#include <functional>

namespace tidewell {

struct AppTheme;

// A 22-high inspector button: a white (or destructive) title on the accent when prominent,
// else on the sidebar colour, with a hairline border.
class InspectorAction : public QAbstractButton {
    Q_OBJECT

public:
    InspectorAction(const QString& title, bool prominent, bool destructive,
                    std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isProminent() const { return prominent_; }
    bool isDestructive() const { return destructive_; }

    // The colours drawn under the palette in force.
    QColor titleColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    bool prominent_;
    bool destructive_;
};

} // namespace tidewell
