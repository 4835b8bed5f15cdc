#include "core/compose/ComposeVolumeDraft.h"

#include "core/compose/FileURL.h"
#include "core/support/Text.h"

namespace tidewell {

std::optional<ComposeVolumeMount> ComposeVolumeDraft::mount() const {
    std::string trimmedSource = text::trimWhitespace(source);
    std::string trimmedTarget = text::trimWhitespace(target);
    if (trimmedSource.empty() || trimmedTarget.empty() || !trimmedTarget.starts_with('/')) {
        return std::nullopt;
    }
    ComposeVolumeMount mount(std::move(trimmedSource), std::move(trimmedTarget), isReadOnly);
    // A colon in the source or the target reads back as another entry: no entry.
    if (ComposeVolumeMount::parse(mount.raw) != mount) {
        return std::nullopt;
    }
    return mount;
}

std::string ComposeVolumeDraft::relativeSource(const std::filesystem::path& picked,
                                               const std::filesystem::path& projectDirectory) {
    const std::string pickedPath = fileurl::standardized(picked).string();
    const std::string projectPath = fileurl::standardized(projectDirectory).string();
    if (pickedPath == projectPath) {
        return ".";
    }
    const std::string prefix = projectPath + "/";
    if (pickedPath.starts_with(prefix)) {
        return "./" + pickedPath.substr(prefix.size());
    }
    return pickedPath;
}

} // namespace tidewell
