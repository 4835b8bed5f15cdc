#include "DashboardScreens.h"

#include "EmptyResourceView.h"

namespace tidewell {

const DashboardScreens::Maker& DashboardScreens::maker(DashboardDestination destination) const {
    switch (destination) {
    case DashboardDestination::overview:
        return overview;
    case DashboardDestination::containers:
        return containers;
    case DashboardDestination::images:
        return images;
    case DashboardDestination::volumes:
        return volumes;
    case DashboardDestination::networks:
        return networks;
    case DashboardDestination::stacks:
        return stacks;
    }
    return overview;
}

DashboardScreen DashboardScreens::placeholder(DashboardDestination destination, QWidget* parent) {
    auto* view = new EmptyResourceView(dashboard::navigationTitle(destination),
                                       QStringLiteral("This screen is not part of this build yet."),
                                       dashboard::sidebarIcon(destination), parent);
    return DashboardScreen{view, {}, {}};
}

DashboardScreens DashboardScreens::placeholders() {
    DashboardScreens screens;
    for (DashboardDestination destination : dashboard::allDestinations()) {
        const_cast<Maker&>(screens.maker(destination)) = [destination](QWidget* parent) {
            return placeholder(destination, parent);
        };
    }
    return screens;
}

} // namespace tidewell
