#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tidewell {

// One published port of a service, with its canonical Compose short-syntax text `raw`
// ([hostIP:][hostPort[-hostPortEnd]:]containerPort[/transport]), built once by the constructor;
// setting a field later does not rebuild it.
struct ComposePortMapping {
    std::optional<std::string> hostIP;
    std::optional<std::int64_t> hostPort;
    std::int64_t containerPort = 0;
    std::optional<std::string> transport;
    std::string raw;
    // The last port of a host port range that `hostPort` begins ("8000-8010:80": Compose takes
    // one free port of the range); absent for a single host port.
    std::optional<std::int64_t> hostPortEnd;

    ComposePortMapping(std::optional<std::string> hostIP, std::optional<std::int64_t> hostPort,
                       std::int64_t containerPort, std::optional<std::string> transport,
                       std::optional<std::int64_t> hostPortEnd = std::nullopt);

    const std::string& id() const { return raw; }

    // One short-syntax item ("8080:80", "127.0.0.1:8080:80/udp", "[::1]:8080:80",
    // "127.0.0.1:8000-8010:80"...). A host port range in front of one container port is read
    // exactly; a container port range keeps only its first port and no host port. An IPv6 host
    // address is read only in brackets (and `raw` writes it so). Nothing for text it cannot read.
    static std::optional<ComposePortMapping> parse(std::string_view text);

    // A published port as Compose's resolved configuration writes it: "8080", or a range
    // "8000-8010" as its first and last port. Nothing for other text.
    static std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>>
    publishedPorts(std::string_view text);

    // The decimal integer of the whole text: an optional "+" or "-", then digits only, within
    // 64 bits; nothing otherwise.
    static std::optional<std::int64_t> decimalInteger(std::string_view text);

    bool operator==(const ComposePortMapping&) const = default;
};

} // namespace tidewell
