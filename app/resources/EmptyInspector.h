#pragma once

#include <QWidget>

class QLabel;

namespace tidewell {

// The inspector with nothing selected: "No Selection", centred, on the window background.
class EmptyInspector : public QWidget {
    Q_OBJECT

public:
    explicit EmptyInspector(QWidget* parent = nullptr);

    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

} // namespace tidewell
