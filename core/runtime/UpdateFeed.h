#pragma once

#include <optional>
#include <string>

namespace tidewell {

// Where the application looks for updates of itself and the key that signs them, made only
// from a usable pair of info-dictionary entries; a build whose entries were never filled in
// resolves to nothing and so runs without update checks.
struct UpdateFeed {
    // The feed's location: an absolute https URL with a host, without surrounding white space.
    std::string url;
    // The key, trimmed.
    std::string publicKey;

    // What the build leaves in the key entry when no key is supplied at build time; the build
    // that fills in the info dictionary must use exactly this text for a missing key.
    static const std::string unsubstitutedKeyPlaceholder;

    // Both entries present; the key, trimmed of white space and line breaks, neither empty nor
    // the placeholder; the trimmed location a URL whose scheme is exactly "https" and whose host
    // is present and not empty. Otherwise nothing.
    static std::optional<UpdateFeed> resolve(const std::optional<std::string>& feedURL,
                                             const std::optional<std::string>& publicKey);

    bool operator==(const UpdateFeed&) const = default;
};

} // namespace tidewell
