#pragma once

#include "core/compose/ComposeService.h"
#include "core/support/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A stack's resolved Compose configuration: its project name and services.
struct ComposeProjectModel {
    // The configuration output was not a JSON object. No text of its own.
    class DecodeError : public Error {
    public:
        enum class Kind { invalidJSON };
        static DecodeError invalidJSON() { return DecodeError(); }
        Kind kind() const { return Kind::invalidJSON; }
        std::string rendering() const override { return "invalidJSON"; }
        bool operator==(const DecodeError&) const { return true; }
    };

    std::string name;
    std::vector<ComposeService> services;

    // Reads what `docker compose config --format json` prints. The name falls back to
    // `fallbackName`; services are sorted by name; items of "ports" and "volumes" that cannot
    // be read are left out. Throws DecodeError when the bytes are not a JSON object.
    static ComposeProjectModel parse(std::string_view configJSON, const std::string& fallbackName);

    bool operator==(const ComposeProjectModel&) const = default;
};

} // namespace tidewell
