#include "app/platform/JsonUserDefaults.h"

#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"
#include "core/support/Error.h"

#include <QDebug>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace tidewell {

namespace {

// The file's object, or why it cannot be used. Nothing there is an empty object.
struct Reading {
    nlohmann::json document = nlohmann::json::object();
    std::optional<std::string> problem;
};

Reading readDocument(const std::filesystem::path& path) {
    Reading reading;
    std::optional<std::string> bytes;
    try {
        bytes = readFileIfExists(path);
    } catch (const std::exception& error) {
        reading.problem = errorMessage(error);
        return reading;
    }
    if (!bytes) {
        return reading;
    }
    auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (!document.is_object()) {
        reading.problem = "it does not hold a JSON object";
        return reading;
    }
    reading.document = std::move(document);
    return reading;
}

} // namespace

JsonUserDefaults::JsonUserDefaults(std::filesystem::path path) : path_(std::move(path)) {
    Reading reading = readDocument(path_);
    if (reading.problem) {
        problem_ = "The settings file " + path_.string() +
                   " could not be read, so default settings are used: " + *reading.problem;
        qWarning().noquote() << QString::fromStdString(*problem_);
        return;
    }
    for (const auto& [key, item] : reading.document.items()) {
        if (item.is_boolean()) {
            values_[key] = item.get<bool>();
        } else if (item.is_number_integer()) {
            values_[key] = item.get<std::int64_t>();
        } else if (item.is_number_float()) {
            values_[key] = item.get<double>();
        } else if (item.is_string()) {
            values_[key] = item.get<std::string>();
        }
        // Other kinds (lists, objects, null) are not values this store hands out; they are
        // dropped from reads but kept in the file until a set rewrites it.
    }
}

std::filesystem::path JsonUserDefaults::defaultPath() {
    return defaultPath(std::getenv("XDG_CONFIG_HOME"), homeFolder());
}

std::filesystem::path JsonUserDefaults::defaultPath(const char* xdgConfigHome,
                                                    const std::filesystem::path& home) {
    std::filesystem::path folder = home / ".config";
    if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
        folder = xdgConfigHome;
    }
    return folder / "tidewell" / "defaults.json";
}

std::optional<UserDefaultsValue> JsonUserDefaults::object(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JsonUserDefaults::set(const std::string& key, UserDefaultsValue value) {
    // Re-read the file so that entries of kinds this store does not hand out survive the write,
    // and so that a file damaged since it was opened is caught too.
    Reading reading = readDocument(path_);
    nlohmann::json& document = reading.document;
    if (reading.problem) {
        const auto aside = setFileAside(path_, std::chrono::system_clock::now());
        qWarning().noquote() << QString::fromStdString(
            "The settings file " + path_.string() + " could not be read (" + *reading.problem +
            "), so it was moved to " + aside.string() + " and a new one was started.");
        // The new file starts from every setting this run holds, not from the one being set:
        // the file may have been damaged after it was read at the start.
        for (const auto& [held, item] : values_) {
            std::visit([&](const auto& heldItem) { document[held] = heldItem; }, item);
        }
    }
    std::visit([&](const auto& item) { document[key] = item; }, value);
    std::filesystem::create_directories(path_.parent_path());
    // A settings file that is a link (kept with the user's other settings elsewhere) stays one:
    // the file it names takes the new settings.
    writeFileAtomically(resolvedLinkTarget(path_), document.dump(2) + "\n", 0600);
    values_[key] = std::move(value);
}

} // namespace tidewell
