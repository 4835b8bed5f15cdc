#include "core/runtime/HostRoutingTable.h"

#include "core/support/AtomicFile.h"
#include "core/support/Text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

namespace tidewell::HostRoutingTable {

namespace {

constexpr std::uint32_t routeUp = 0x1;
constexpr std::uint32_t routeGateway = 0x2;
constexpr std::uint32_t routeHost = 0x4;

std::optional<std::uint32_t> hexField(std::string_view field) {
    std::uint32_t value = 0;
    const auto* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value, 16);
    if (field.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The kernel prints each address as the native integer holding the bytes in network order, so
// the bytes in memory are the octets in order on any byte order.
std::array<std::uint8_t, 4> octets(std::uint32_t address) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

std::string dotted(const std::array<std::uint8_t, 4>& bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += '.';
        }
        out += std::to_string(bytes[i]);
    }
    return out;
}

std::string destination(std::uint32_t address, std::uint32_t mask) {
    if (address == 0 && mask == 0) {
        return "default";
    }
    const auto bytes = octets(address);
    if (mask == 0xffffffffu) {
        return dotted(bytes, 4);
    }
    std::size_t count = 4;
    while (count > 1 && bytes[count - 1] == 0) {
        --count;
    }
    return dotted(bytes, count) + "/" + std::to_string(std::popcount(mask));
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text + ' ';
}

} // namespace

std::string fromProcNetRoute(std::string_view procNetRoute) {
    std::string out = "Routing tables\n\nInternet:\n";
    out += padded("Destination", 18) + padded("Gateway", 18) + padded("Flags", 8) + "Netif\n";
    for (const auto& line : text::splitLines(procNetRoute)) {
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string column; fields >> column;) {
            columns.push_back(column);
        }
        if (columns.size() < 8) {
            continue;
        }
        const auto address = hexField(columns[1]);
        const auto gateway = hexField(columns[2]);
        const auto flags = hexField(columns[3]);
        const auto mask = hexField(columns[7]);
        if (!address || !gateway || !flags || !mask || !(*flags & routeUp)) {
            continue;
        }
        std::string flagText = "U";
        if (*flags & routeGateway) {
            flagText += 'G';
        }
        if (*flags & routeHost) {
            flagText += 'H';
        }
        const auto via =
            (*flags & routeGateway) ? dotted(octets(*gateway), 4) : "link#" + columns[0];
        out += padded(destination(*address, *mask), 18) + padded(via, 18) + padded(flagText, 8) +
               columns[0] + "\n";
    }
    return out;
}

std::string read(const std::filesystem::path& procNetRoute) {
    try {
        if (auto contents = readFileIfExists(procNetRoute)) {
            return fromProcNetRoute(*contents);
        }
    } catch (const FileError&) {
    }
    return "";
}

} // namespace tidewell::HostRoutingTable
