#include "core/compose/ComposePortDraft.h"

#include "core/support/Text.h"

namespace tidewell {

namespace {

std::optional<std::int64_t> validPort(const std::string& trimmedText) {
    const auto value = ComposePortMapping::decimalInteger(trimmedText);
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<ComposePortMapping> ComposePortDraft::mapping() const {
    const auto containerPort = validPort(text::trimWhitespace(container));
    if (!containerPort) {
        return std::nullopt;
    }
    std::optional<std::int64_t> hostPort;
    if (const std::string hostText = text::trimWhitespace(host); !hostText.empty()) {
        hostPort = validPort(hostText);
        if (!hostPort) {
            return std::nullopt;
        }
    }
    std::optional<std::string> hostIP;
    if (std::string address = text::trimWhitespace(bindAddress); !address.empty()) {
        if (!hostPort) {
            return std::nullopt;
        }
        // "[::1]" and "::1" are the same address; the brackets belong to the written form.
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        hostIP = std::move(address);
    }
    std::optional<std::string> protocol;
    if (text::lowercased(transport) == "udp") {
        protocol = "udp";
    }
    ComposePortMapping mapping(std::move(hostIP), hostPort, *containerPort, std::move(protocol));
    // An entry whose text reads back as another one (an address holding "/" or "]") could be
    // written but never found again: no entry.
    if (ComposePortMapping::parse(mapping.raw) != mapping) {
        return std::nullopt;
    }
    return mapping;
}

} // namespace tidewell
