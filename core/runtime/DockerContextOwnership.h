#pragma once

#include "core/support/StrictJson.h"

#include <optional>
#include <string>

namespace tidewell {

// What the product's Docker context takeover changed, so that removing it restores the context
// the user had and deletes the product's context only when the product created it.
struct DockerContextOwnership {
    // The context to select again when the takeover is removed.
    std::optional<std::string> previousContext;
    // Whether removing the takeover must delete the product's context.
    bool removeContextOnUninstall = false;

    // {"previousContext": text (left out when none), "removeContextOnUninstall": Boolean}.
    json::Json toJson() const;
    // A missing or null "previousContext" reads as none; the Boolean is required. Throws
    // json::JsonDecodeError otherwise.
    static DockerContextOwnership fromJson(const json::Json& object);

    bool operator==(const DockerContextOwnership&) const = default;
};

} // namespace tidewell
