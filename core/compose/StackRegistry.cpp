#include "core/compose/StackRegistry.h"

#include "core/compose/FileURL.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"
#include "core/support/StrictJson.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tidewell {

namespace {

std::filesystem::path fileURLField(const json::Json& object, std::string_view key,
                                   const std::string& where) {
    const std::string text = json::requiredString(object, key);
    auto path = fileurl::path(text);
    if (!path) {
        throw json::JsonDecodeError(where + "." + std::string(key), "invalid URL");
    }
    return *path;
}

ComposeStack decodeStack(const json::Json& value, const std::string& where) {
    json::requireObject(value, where);
    const std::string idText = json::requiredString(value, "id");
    const auto id = Uuid::parse(idText);
    if (!id) {
        throw json::JsonDecodeError(where + ".id", "invalid UUID string: " + idText);
    }
    ComposeStack stack(*id, json::requiredString(value, "name"),
                       fileURLField(value, "fileURL", where));
    if (const json::Json* overrides = json::field(value, "overrideFiles")) {
        json::requireArray(*overrides, where + ".overrideFiles");
        std::size_t index = 0;
        for (const auto& element : *overrides) {
            const std::string here = where + ".overrideFiles[" + std::to_string(index++) + "]";
            if (!element.is_string()) {
                throw json::JsonDecodeError(here, "expected a string");
            }
            auto path = fileurl::path(element.get<std::string>());
            if (!path) {
                throw json::JsonDecodeError(here, "invalid URL");
            }
            stack.overrideFiles.push_back(*path);
        }
    }
    return stack;
}

// Only an absolute path without NUL bytes comes back from its file URL as it went in.
void requireReadableLocation(const ComposeStack& stack, const std::filesystem::path& location) {
    const std::string& text = location.native();
    if (!text.starts_with('/') || text.find('\0') != std::string::npos) {
        throw StackLocationError(stack.name, text);
    }
}

} // namespace

std::optional<std::string> StackLocationError::description() const {
    return "The stack \"" + stack_ + "\" cannot be saved: its compose file location \"" +
           location_ + "\" is not an absolute path.";
}

std::string StackLocationError::rendering() const {
    return "invalidLocation(" + stack_ + ", " + location_ + ")";
}

std::filesystem::path StackRegistry::defaultURL() {
    return std::filesystem::path(homeFolder()) / "Library/Application Support/Tidewell/stacks.json";
}

std::string StackRegistry::encode(const std::vector<ComposeStack>& stacks) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ComposeStack& stack : stacks) {
        requireReadableLocation(stack, stack.fileURL);
        for (const auto& file : stack.overrideFiles) {
            requireReadableLocation(stack, file);
        }
        nlohmann::ordered_json overrides = nlohmann::ordered_json::array();
        for (const auto& file : stack.overrideFiles) {
            overrides.push_back(fileurl::text(file));
        }
        array.push_back({{"id", stack.id.text()},
                         {"name", stack.name},
                         {"fileURL", fileurl::text(stack.fileURL)},
                         {"overrideFiles", std::move(overrides)}});
    }
    std::string compact;
    try {
        compact = array.dump();
    } catch (const nlohmann::json::exception& error) {
        throw StackEncodingError(error.what());
    }
    // A "/" only ever occurs inside strings here, so escaping every one keeps the JSON valid.
    std::string out;
    out.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/') {
            out += "\\/";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<ComposeStack> StackRegistry::decode(std::string_view bytes) {
    const json::Json document = json::parse(bytes);
    json::requireArray(document, "stacks");
    std::vector<ComposeStack> stacks;
    stacks.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        stacks.push_back(decodeStack(document[i], "stacks[" + std::to_string(i) + "]"));
    }
    return stacks;
}

std::vector<ComposeStack> StackRegistry::load() const {
    const auto bytes = readFileIfExists(url_);
    if (!bytes) {
        return {};
    }
    return decode(*bytes);
}

std::filesystem::path StackRegistry::setAside(std::chrono::system_clock::time_point when) const {
    return setFileAside(url_, when);
}

void StackRegistry::save(const std::vector<ComposeStack>& stacks) const {
    const std::filesystem::path folder = url_.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw FileError("create the folder", folder.string(), error.value());
        }
    }
    const std::string bytes = encode(stacks);
    // A registry that is a link (kept with the user's other settings elsewhere) stays one: the
    // file it names takes the list. The list names the user's projects and where they live: it is
    // the user's alone, so a file written readable to others before keeps its owner's bits and
    // loses the rest. The replacement keeps the file's owner, so a run as root does not hand the
    // user's list to root.
    writeFileAtomically(resolvedLinkTarget(url_), bytes, 0600, 0700);
}

} // namespace tidewell
