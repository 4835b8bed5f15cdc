#pragma once

#include <QIcon>
#include <QImage>
#include <QPainterPath>

namespace tidewell {

// The tray icon: three stacked slabs, each with a bar cut out of it and a dot beside the last
// bar, drawn as one shape.
namespace TidewellMenuBarIcon {

// The shape on an 18 by 18 square, y growing downwards; bars and dot are holes (even-odd).
const QPainterPath& path();

// The shape filled with `colour` at `pixels` by `pixels`.
QImage render(int pixels, const QColor& colour);

// The icon at the sizes a tray asks for, in `colour`.
QIcon icon(const QColor& colour);

// The shape light, with a dark rim, at `pixels` by `pixels`.
QImage renderOutlined(int pixels);

// The icon for a panel whose colours the application cannot know (the desktop's own, light or
// dark whatever the window's palette): the outlined shape, which reads on either.
QIcon panelIcon();

} // namespace TidewellMenuBarIcon
} // namespace tidewell
