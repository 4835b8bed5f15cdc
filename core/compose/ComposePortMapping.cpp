#include "core/compose/ComposePortMapping.h"

#include "core/support/Text.h"

#include <charconv>
#include <limits>
#include <vector>

namespace tidewell {

ComposePortMapping::ComposePortMapping(std::optional<std::string> hostIP,
                                       std::optional<std::int64_t> hostPort,
                                       std::int64_t containerPort,
                                       std::optional<std::string> transport,
                                       std::optional<std::int64_t> hostPortEnd)
    : hostIP(std::move(hostIP)), hostPort(hostPort), containerPort(containerPort),
      transport(std::move(transport)), hostPortEnd(hostPort ? hostPortEnd : std::nullopt) {
    if (this->hostIP) {
        // An IPv6 address is written in brackets, the form Compose reads.
        if (this->hostIP->find(':') != std::string::npos && !this->hostIP->starts_with('[')) {
            raw += "[" + *this->hostIP + "]:";
        } else {
            raw += *this->hostIP + ":";
        }
    }
    if (this->hostPort) {
        raw += std::to_string(*this->hostPort);
        if (this->hostPortEnd) {
            raw += "-" + std::to_string(*this->hostPortEnd);
        }
        raw += ":";
    }
    raw += std::to_string(this->containerPort);
    if (this->transport) {
        raw += "/" + *this->transport;
    }
}

std::optional<std::int64_t> ComposePortMapping::decimalInteger(std::string_view text) {
    return text::parseInteger(text, 10);
}

namespace {

// The first number of a port range ("8000-8010" gives 8000, "-80" gives 80).
std::optional<std::int64_t> firstPort(const std::string& text) {
    for (const std::string& piece : text::split(text, "-")) {
        if (!piece.empty()) {
            return ComposePortMapping::decimalInteger(piece);
        }
    }
    return ComposePortMapping::decimalInteger(text);
}

bool isRange(const std::string& text) {
    return text.find('-') != std::string::npos;
}

} // namespace

std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>>
ComposePortMapping::publishedPorts(std::string_view text) {
    if (const auto single = decimalInteger(text)) {
        return std::pair{*single, std::optional<std::int64_t>()};
    }
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = decimalInteger(text.substr(0, dash));
    const auto last = decimalInteger(text.substr(dash + 1));
    if (!first || !last || text[0] == '-' || text[0] == '+' || text[dash + 1] == '-' ||
        text[dash + 1] == '+') {
        return std::nullopt;
    }
    return std::pair{*first, std::optional<std::int64_t>(*last)};
}

std::optional<ComposePortMapping> ComposePortMapping::parse(std::string_view text) {
    std::string_view portPart = text;
    std::optional<std::string> protocol;
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        portPart = text.substr(0, slash);
        const std::string_view after = text.substr(slash + 1);
        if (!after.empty()) {
            protocol = std::string(after);
        }
    }
    // "[address]:host:container": the bracketed address is the first piece, colons and all.
    std::vector<std::string> pieces;
    if (portPart.starts_with('[')) {
        const std::size_t close = portPart.find(']');
        if (close == std::string_view::npos || portPart.substr(close + 1, 1) != ":") {
            return std::nullopt;
        }
        pieces = text::split(portPart.substr(close + 2), ":");
        if (pieces.size() != 2) {
            return std::nullopt;
        }
        pieces.insert(pieces.begin(), std::string(portPart.substr(1, close - 1)));
    } else {
        pieces = text::split(portPart, ":");
    }
    auto ranged = [&](std::optional<std::string> ip,
                      const std::string& container) -> std::optional<ComposePortMapping> {
        const auto port = firstPort(container);
        if (!port) {
            return std::nullopt;
        }
        return ComposePortMapping(std::move(ip), std::nullopt, *port, protocol);
    };
    // A host range in front of a single container port is read as it is written: dropping it
    // would show a different mapping and never find this one again.
    auto hostRange = [&](std::optional<std::string> ip, const std::string& h,
                         const std::string& c) -> std::optional<ComposePortMapping> {
        const auto host = publishedPorts(h);
        const auto port = decimalInteger(c);
        if (!host || !host->second || !port) {
            return std::nullopt;
        }
        return ComposePortMapping(std::move(ip), host->first, *port, protocol, host->second);
    };
    switch (pieces.size()) {
    case 1: {
        const std::string& c = pieces[0];
        if (isRange(c)) {
            return ranged(std::nullopt, c);
        }
        const auto port = decimalInteger(c);
        if (!port) {
            return std::nullopt;
        }
        return ComposePortMapping(std::nullopt, std::nullopt, *port, protocol);
    }
    case 2: {
        const std::string& h = pieces[0];
        const std::string& c = pieces[1];
        if (auto exact = hostRange(std::nullopt, h, c)) {
            return exact;
        }
        if (isRange(h) || isRange(c)) {
            return ranged(std::nullopt, c);
        }
        const auto host = decimalInteger(h);
        const auto port = decimalInteger(c);
        if (!host || !port) {
            return std::nullopt;
        }
        return ComposePortMapping(std::nullopt, *host, *port, protocol);
    }
    case 3: {
        const std::string& h = pieces[1];
        const std::string& c = pieces[2];
        if (auto exact = hostRange(pieces[0], h, c)) {
            return exact;
        }
        if (isRange(h) || isRange(c)) {
            return ranged(pieces[0], c);
        }
        const auto host = decimalInteger(h);
        const auto port = decimalInteger(c);
        if (!host || !port) {
            return std::nullopt;
        }
        return ComposePortMapping(pieces[0], *host, *port, protocol);
    }
    default:
        return std::nullopt;
    }
}

} // namespace tidewell
