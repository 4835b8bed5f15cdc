#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace tidewell {

class ElidedLabel;
class ResourceAvatar;

// What a resource row shows in its main area: the monogram tile, a title over a detail line,
// and optionally a trailing text at the row's far edge. Texts are white on the selected row,
// the palette's primary and secondary colours otherwise.
class ResourceRowContent : public QWidget {
    Q_OBJECT

public:
    struct Style {
        QColor tint;
        QFont detailFont;
        Qt::TextElideMode detailElide = Qt::ElideRight;
        bool hasTrailing = false;
    };

    ResourceRowContent(const QString& monogram, const Style& style, QWidget* parent = nullptr);

    QString monogram() const { return monogram_; }
    void setTexts(const QString& title, const QString& detail, const QString& trailing = {});
    void setSelected(bool selected);

    ElidedLabel* titleLabel() const { return title_; }
    ElidedLabel* detailLabel() const { return detail_; }
    // None when the row has no trailing text.
    ElidedLabel* trailingLabel() const { return trailing_; }

    // As wide as the row lets it be: the trailing text belongs at the row's far edge.
    QSize sizeHint() const override;

private:
    void applyColours();

    QString monogram_;
    ResourceAvatar* avatar_;
    ElidedLabel* title_;
    ElidedLabel* detail_;
    ElidedLabel* trailing_ = nullptr;
    bool selected_ = false;
};

} // namespace tidewell
