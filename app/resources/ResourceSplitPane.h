#pragma once

#include <QWidget>

namespace tidewell {

// The list beside the inspector: the list takes the remaining width, a hairline divides them,
// and the inspector is 404 wide.
class ResourceSplitPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int inspectorWidth = 404;

    ResourceSplitPane(QWidget* list, QWidget* inspector, QWidget* parent = nullptr);

    QWidget* list() const { return list_; }
    QWidget* inspector() const { return inspector_; }

private:
    QWidget* list_;
    QWidget* inspector_;
};

// A rule of the palette's hairline colour, one pixel thick: vertical or horizontal.
class HairlineRule : public QWidget {
    Q_OBJECT

public:
    explicit HairlineRule(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tidewell
