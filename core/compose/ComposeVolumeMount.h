#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// One volume mount of a service, with its canonical short-syntax text `raw`
// (source:target[:ro], or the target alone for an anonymous volume), built once by the
// constructor; setting a field later does not rebuild it.
struct ComposeVolumeMount {
    std::string source;
    std::string target;
    bool isReadOnly = false;
    std::string raw;

    ComposeVolumeMount(std::string source, std::string target, bool isReadOnly);

    const std::string& id() const { return raw; }

    // True when the source is a host path: it begins with "/", "./", "../" or "~".
    bool isBindMount() const;
    static bool isBindMountSource(std::string_view source);

    // One short-syntax item ("/data", "./data:/data", "db:/var/lib/db:ro"); any mode other than
    // "ro" (any case) reads as read-write. Nothing for text it cannot read.
    static std::optional<ComposeVolumeMount> parse(std::string_view text);

    bool operator==(const ComposeVolumeMount&) const = default;
};

} // namespace tidewell
