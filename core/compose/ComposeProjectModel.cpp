#include "core/compose/ComposeProjectModel.h"

#include "core/support/JsonInteger.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tidewell {

namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value != nullptr && value->is_string()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

// A port number as Compose may write it: an integer, a decimal text, or another number (its
// integer part). A number outside the 64-bit range reads as nothing rather than overflowing.
std::optional<std::int64_t> intValue(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return json::int64IfInRange(*value);
    }
    if (value->is_number_float()) {
        const double truncated = std::trunc(value->get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 ||
            truncated < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(truncated);
    }
    if (value->is_string()) {
        return ComposePortMapping::decimalInteger(value->get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::vector<ComposePortMapping> portMappings(const Json* value) {
    std::vector<ComposePortMapping> ports;
    if (value == nullptr || !value->is_array()) {
        return ports;
    }
    for (const Json& element : *value) {
        if (element.is_string()) {
            if (auto port = ComposePortMapping::parse(element.get_ref<const std::string&>())) {
                ports.push_back(std::move(*port));
            }
        } else if (element.is_object()) {
            const auto target = intValue(member(element, "target"));
            if (!target) {
                continue;
            }
            const Json* published = member(element, "published");
            auto hostPort = intValue(published);
            std::optional<std::int64_t> hostPortEnd;
            // A published range ("8000-8010") is kept whole, as the file writes it.
            if (!hostPort && published != nullptr && published->is_string()) {
                if (const auto range = ComposePortMapping::publishedPorts(
                        published->get_ref<const std::string&>())) {
                    hostPort = range->first;
                    hostPortEnd = range->second;
                }
            }
            ports.emplace_back(textMember(element, "host_ip"), hostPort, *target,
                               textMember(element, "protocol"), hostPortEnd);
        }
    }
    return ports;
}

std::vector<ComposeVolumeMount> volumeMounts(const Json* value) {
    std::vector<ComposeVolumeMount> volumes;
    if (value == nullptr || !value->is_array()) {
        return volumes;
    }
    for (const Json& element : *value) {
        if (element.is_string()) {
            if (auto mount = ComposeVolumeMount::parse(element.get_ref<const std::string&>())) {
                volumes.push_back(std::move(*mount));
            }
        } else if (element.is_object()) {
            auto target = textMember(element, "target");
            if (!target) {
                continue;
            }
            const Json* readOnly = member(element, "read_only");
            volumes.emplace_back(textMember(element, "source").value_or(""), std::move(*target),
                                 readOnly != nullptr && readOnly->is_boolean() &&
                                     readOnly->get<bool>());
        }
    }
    return volumes;
}

} // namespace

ComposeProjectModel ComposeProjectModel::parse(std::string_view configJSON,
                                               const std::string& fallbackName) {
    Json document;
    try {
        document = Json::parse(configJSON);
    } catch (const Json::exception&) {
        throw DecodeError::invalidJSON();
    }
    if (!document.is_object()) {
        throw DecodeError::invalidJSON();
    }
    ComposeProjectModel model;
    model.name = textMember(document, "name").value_or(fallbackName);
    const Json* services = member(document, "services");
    if (services != nullptr && services->is_object()) {
        for (const auto& [key, value] : services->items()) {
            ComposeService service;
            service.name = key;
            service.image = textMember(value, "image");
            service.restart = textMember(value, "restart");
            service.ports = portMappings(member(value, "ports"));
            service.volumes = volumeMounts(member(value, "volumes"));
            model.services.push_back(std::move(service));
        }
    }
    // Byte order of UTF-8 is the order of the Unicode scalars.
    std::sort(model.services.begin(), model.services.end(),
              [](const ComposeService& a, const ComposeService& b) { return a.name < b.name; });
    return model;
}

} // namespace tidewell
