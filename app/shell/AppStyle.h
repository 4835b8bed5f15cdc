#pragma once

#include <QProxyStyle>

namespace tidewell {

// The application's widget style: Fusion, except that the menu bar's overflow arrow is read from
// its image file when it is first drawn rather than when the menu bar is made. Qt gives every menu
// bar that arrow at once, and reading its file looks through all the image-format plugins: a few
// milliseconds before the window's first frame, for a button that shows only when the menu bar
// runs out of room.
class AppStyle : public QProxyStyle {
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tidewell
