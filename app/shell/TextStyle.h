#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>

class QLabel;
class QRectF;
class QString;
class QWidget;

// The named text styles, foreground levels and corner shapes that the views share.
namespace tidewell::TextStyle {

enum class Weight { regular, medium, semibold };

// The system font at `size` pixels (the window's points) with `weight`.
QFont system(int size, Weight weight = Weight::regular);
// The system font's monospaced design at `size` pixels.
QFont monospaced(int size, Weight weight = Weight::regular);

// The named styles, from largest to smallest.
QFont title3();
QFont callout();
QFont caption();

// The hierarchical foreground levels of `widget`'s palette (its window text at falling
// opacities), and any colour at an opacity.
enum class Level { primary, secondary, tertiary, quaternary };
QColor foreground(const QWidget* widget, Level level);
QColor withOpacity(QColor colour, double opacity);
// `top` composed over the opaque `bottom`: the colour a viewer sees.
QColor over(const QColor& top, const QColor& bottom);

// A label that shows its text as written, never as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

// Lays every line of a selectable plain-text label out left to right, as a terminal or an editor
// does, whatever script the line starts with: a file's or a program's text keeps its
// indentation and the order of its marks. Call it after each setText.
void keepLinesLeftToRight(QLabel* label);

// Colours `widget`'s text (window text and text roles alike).
void setTextColour(QWidget* widget, const QColor& colour);

// A rounded rectangle with continuous (smoothly curved) corners.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

} // namespace tidewell::TextStyle
