#pragma once

#include "DashboardDestination.h"

#include <QString>
#include <functional>

class QWidget;

namespace tidewell {

// One destination's screen as the window holds it: the widget and what the window tells it.
struct DashboardScreen {
    QWidget* widget = nullptr;
    // The window's search text; absent for a screen that does not search (the overview).
    std::function<void(const QString&)> setSearchText;
    // Puts the keyboard focus into the image pull field (the images screen only).
    std::function<void()> focusPull;
};

// The makers of the six screens, handed to the window by main. A screen is made when its
// destination is chosen and dropped when another is, so its view state starts afresh.
struct DashboardScreens {
    using Maker = std::function<DashboardScreen(QWidget* parent)>;
    Maker overview, containers, images, volumes, networks, stacks;

    const Maker& maker(DashboardDestination destination) const;

    // A plain "coming soon" page for every destination.
    static DashboardScreens placeholders();
    // The placeholder page of one destination.
    static DashboardScreen placeholder(DashboardDestination destination, QWidget* parent);
};

} // namespace tidewell
