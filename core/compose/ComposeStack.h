#pragma once

#include "core/support/Uuid.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A Docker Compose project the user added (or one discovery found): its name, which is also the
// Compose project name of every `docker compose` call, and its compose files. File URLs are held
// as absolute file-system paths.
struct ComposeStack {
    Uuid id;
    std::string name;
    std::filesystem::path fileURL;
    std::vector<std::filesystem::path> overrideFiles;

    ComposeStack() = default;
    ComposeStack(Uuid id, std::string name, std::filesystem::path fileURL,
                 std::vector<std::filesystem::path> overrideFiles = {})
        : id(id), name(std::move(name)), fileURL(std::move(fileURL)),
          overrideFiles(std::move(overrideFiles)) {}

    // The folder that holds the main compose file: Compose's project directory.
    std::filesystem::path projectDirectory() const;
    // The main file followed by the override files, in order.
    std::vector<std::filesystem::path> composeFiles() const;

    // A stack name made from the name of the folder that holds `fileURL`: lower-cased, every run
    // of characters other than ASCII letters, digits, "_" and "-" turned into one "-", with no
    // "-" at either end; "stack" when nothing is left. Never empty.
    static std::string suggestedName(const std::filesystem::path& fileURL);

    bool operator==(const ComposeStack&) const = default;
};

} // namespace tidewell
