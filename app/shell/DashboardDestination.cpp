#include "DashboardDestination.h"

namespace tidewell::dashboard {

const std::array<DashboardDestination, 6>& allDestinations() {
    static const std::array<DashboardDestination, 6> all = {
        DashboardDestination::overview, DashboardDestination::containers,
        DashboardDestination::images,   DashboardDestination::volumes,
        DashboardDestination::networks, DashboardDestination::stacks};
    return all;
}

const std::array<DashboardDestination, 5>& dockerItems() {
    static const std::array<DashboardDestination, 5> items = {
        DashboardDestination::containers, DashboardDestination::stacks,
        DashboardDestination::images, DashboardDestination::volumes,
        DashboardDestination::networks};
    return items;
}

const std::array<DashboardDestination, 1>& generalItems() {
    static const std::array<DashboardDestination, 1> items = {DashboardDestination::overview};
    return items;
}

QString rawValue(DashboardDestination destination) {
    switch (destination) {
    case DashboardDestination::overview:
        return QStringLiteral("overview");
    case DashboardDestination::containers:
        return QStringLiteral("containers");
    case DashboardDestination::images:
        return QStringLiteral("images");
    case DashboardDestination::volumes:
        return QStringLiteral("volumes");
    case DashboardDestination::networks:
        return QStringLiteral("networks");
    case DashboardDestination::stacks:
        return QStringLiteral("stacks");
    }
    return {};
}

std::optional<DashboardDestination> fromRawValue(const QString& value) {
    for (DashboardDestination destination : allDestinations()) {
        if (rawValue(destination) == value) {
            return destination;
        }
    }
    return std::nullopt;
}

QString navigationTitle(DashboardDestination destination) {
    switch (destination) {
    case DashboardDestination::overview:
        return QStringLiteral("Overview");
    case DashboardDestination::containers:
        return QStringLiteral("Containers");
    case DashboardDestination::images:
        return QStringLiteral("Images");
    case DashboardDestination::volumes:
        return QStringLiteral("Volumes");
    case DashboardDestination::networks:
        return QStringLiteral("Networks");
    case DashboardDestination::stacks:
        return QStringLiteral("Stacks");
    }
    return {};
}

QString sidebarTitle(DashboardDestination destination) {
    if (destination == DashboardDestination::overview) {
        return QStringLiteral("Activity Monitor");
    }
    return navigationTitle(destination);
}

Lucide sidebarIcon(DashboardDestination destination) {
    switch (destination) {
    case DashboardDestination::overview:
        return Lucide::activity;
    case DashboardDestination::containers:
        return Lucide::container;
    case DashboardDestination::images:
        return Lucide::package;
    case DashboardDestination::volumes:
        return Lucide::hardDrive;
    case DashboardDestination::networks:
        return Lucide::network;
    case DashboardDestination::stacks:
        return Lucide::layers;
    }
    return Lucide::activity;
}

} // namespace tidewell::dashboard
