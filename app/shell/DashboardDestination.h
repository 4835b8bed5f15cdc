#pragma once

#include "Lucide.h"

#include <QString>
#include <array>
#include <optional>

namespace tidewell {

// The six screens of the main window, which are also the sidebar's rows.
enum class DashboardDestination { overview, containers, images, volumes, networks, stacks };

namespace dashboard {

// Every destination, in declaration order.
const std::array<DashboardDestination, 6>& allDestinations();
// The sidebar's "Docker" rows, which the user may hide, in their order.
const std::array<DashboardDestination, 5>& dockerItems();
// The sidebar's "General" rows, never hidden.
const std::array<DashboardDestination, 1>& generalItems();

QString rawValue(DashboardDestination destination);
// The destination whose raw value is exactly `rawValue` (case-sensitive, untrimmed).
std::optional<DashboardDestination> fromRawValue(const QString& rawValue);

// The title over the screen in the window.
QString navigationTitle(DashboardDestination destination);
// The title of the destination's row in the sidebar.
QString sidebarTitle(DashboardDestination destination);
Lucide sidebarIcon(DashboardDestination destination);

} // namespace dashboard
} // namespace tidewell
