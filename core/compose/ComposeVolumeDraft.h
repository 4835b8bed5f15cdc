#pragma once

#include "core/compose/ComposeVolumeMount.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tidewell {

// What the user entered into the volume form.
struct ComposeVolumeDraft {
    std::string source; // host path or named volume; required
    std::string target; // absolute path inside the container; required
    bool isReadOnly = false;

    // The entry the draft describes, from the trimmed texts; nothing when it is invalid or its
    // text would read back as another entry (a colon in the source or target).
    std::optional<ComposeVolumeMount> mount() const;
    bool isValid() const { return mount().has_value(); }

    // The source text for a folder the user picked: "." for the project folder itself,
    // "./rest" inside it, the absolute path otherwise. Both paths are standardized first.
    static std::string relativeSource(const std::filesystem::path& picked,
                                      const std::filesystem::path& projectDirectory);

    bool operator==(const ComposeVolumeDraft&) const = default;
};

} // namespace tidewell
