#include "core/runtime/DockerContext.h"

#include "core/support/Text.h"

#include <unicode/uchar.h>

namespace tidewell::DockerContext {

namespace {

// Letters, marks and digits of every script: the Unicode categories L, M and N.
bool isAlphanumeric(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) &
            (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isContextName(std::string_view piece) {
    std::size_t offset = 0;
    bool first = true;
    while (offset < piece.size()) {
        const char32_t scalar = text::nextScalar(piece, offset);
        const bool allowed =
            isAlphanumeric(scalar) ||
            (!first && (scalar == U'_' || scalar == U'.' || scalar == U'+' || scalar == U'-'));
        if (!allowed) {
            return false;
        }
        first = false;
    }
    return !first;
}

} // namespace

std::vector<std::string> parsedContextNames(std::string_view output) {
    std::vector<std::string> names;
    for (const auto& line : text::splitLines(output)) {
        auto piece = text::trimWhitespace(line);
        if (isContextName(piece)) {
            names.push_back(std::move(piece));
        }
    }
    return names;
}

std::optional<std::string> contextName(std::string_view output) {
    auto names = parsedContextNames(output);
    if (names.size() != 1) {
        return std::nullopt;
    }
    return std::move(names.front());
}

std::set<std::string> contextNames(std::string_view output) {
    const auto names = parsedContextNames(output);
    return {names.begin(), names.end()};
}

bool contextExists(std::string_view output) {
    return contextNames(output).count(name) > 0;
}

std::optional<std::string> conflictingContext(const std::optional<std::string>& activeContext,
                                              bool takeoverEnabled) {
    if (takeoverEnabled && activeContext && *activeContext != name) {
        return activeContext;
    }
    return std::nullopt;
}

bool shouldAdopt(const std::optional<std::string>& /*activeContext*/, std::optional<bool> installed,
                 bool takeoverEnabled) {
    return takeoverEnabled && installed == false;
}

std::vector<std::vector<std::string>> installCommands(const std::string& socketPath, bool exists) {
    return {
        {"context", exists ? "update" : "create", name, "--description", description, "--docker",
         "host=unix://" + socketPath},
        {"context", "use", name},
    };
}

std::vector<std::vector<std::string>>
uninstallCommands(const std::optional<std::string>& activeContext,
                  const std::optional<std::string>& previousContext,
                  const std::set<std::string>& availableContexts, bool removeContextOnUninstall) {
    std::vector<std::vector<std::string>> commands;
    if (activeContext == name) {
        if (previousContext && availableContexts.count(*previousContext)) {
            commands.push_back({"context", "use", *previousContext});
        } else if (availableContexts.count(fallbackName)) {
            commands.push_back({"context", "use", fallbackName});
        }
    }
    if (removeContextOnUninstall && availableContexts.count(name)) {
        commands.push_back({"context", "rm", name});
    }
    return commands;
}

} // namespace tidewell::DockerContext
