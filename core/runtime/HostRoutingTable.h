#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The host's IPv4 routing table as text that NetworkRouteHealth reads. On Linux there is no
// `netstat -rn -f inet` of the kind the route check expects, so the kernel's table in
// /proc/net/route is rendered in that form: one line per route that is up, its destination first
// ("default", a host address, or a network with its trailing zero octets left out and its prefix
// length, such as "10.88/16"), then gateway, flags and interface.
namespace tidewell::HostRoutingTable {

// Renders the text of /proc/net/route. Lines that cannot be read are left out.
std::string fromProcNetRoute(std::string_view procNetRoute);

// Reads and renders the kernel's table; empty text when it cannot be read, which the route
// check treats like a table without routes.
std::string read(const std::filesystem::path& procNetRoute = "/proc/net/route");

} // namespace tidewell::HostRoutingTable
