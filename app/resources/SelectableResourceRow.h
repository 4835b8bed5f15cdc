#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

namespace tidewell {

struct AppTheme;

// The row's main area: a borderless button holding the row's content, clickable over its whole
// rectangle, that reports itself selected to accessibility.
class RowSelectButton : public QAbstractButton {
    Q_OBJECT

public:
    RowSelectButton(QWidget* content, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool selected_ = false;
};

// One 44-high list row: the main area selects, the trailing actions act. Its background is the
// accent when selected, the hover colour under the pointer, and nothing otherwise; a hairline
// runs along its bottom edge. The row never recolours its content.
class SelectableResourceRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 44;

    SelectableResourceRow(bool isSelected, const QString& accessibilityLabel,
                          std::function<void()> action, QWidget* content, QList<QWidget*> actions,
                          QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }

    // The background the row draws now, under the palette in force.
    QColor rowBackground() const;
    static QColor rowBackground(const AppTheme& theme, bool isSelected, bool isHovered);

    RowSelectButton* selectButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool selected_;
    bool hovered_ = false;
    RowSelectButton* button_;
};

} // namespace tidewell
