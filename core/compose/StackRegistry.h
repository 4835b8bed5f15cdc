#pragma once

#include "core/compose/ComposeStack.h"
#include "core/support/Error.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// A stack could not be written as JSON (its name is not valid UTF-8, for example).
class StackEncodingError : public Error {
public:
    explicit StackEncodingError(std::string reason) : reason_(std::move(reason)) {}
    std::string rendering() const override { return "invalidValue(" + reason_ + ")"; }
    bool operator==(const StackEncodingError&) const = default;

private:
    std::string reason_;
};

// A stack whose compose file location could not be read back from the file: not an absolute
// path, or one holding a NUL byte. Refused before anything is written.
class StackLocationError : public Error {
public:
    StackLocationError(std::string stack, std::string location)
        : stack_(std::move(stack)), location_(std::move(location)) {}
    std::optional<std::string> description() const override;
    std::string rendering() const override;
    bool operator==(const StackLocationError&) const = default;

private:
    std::string stack_;
    std::string location_;
};

// The user's list of stacks, kept whole in one JSON file ("stacks.json"): an array of objects
// with "id" (upper-case UUID), "name", "fileURL" (a file URL) and "overrideFiles" (file URLs),
// written compactly with every "/" escaped.
//
// Errors reach the caller unchanged: FileError for file-system failures, json::JsonDecodeError
// for a file that does not decode, StackEncodingError for a list that cannot be encoded,
// StackLocationError for a stack whose file location would not read back.
class StackRegistry {
public:
    explicit StackRegistry(std::filesystem::path url) : url_(std::move(url)) {}

    // $HOME/Library/Application Support/Tidewell/stacks.json
    static std::filesystem::path defaultURL();

    const std::filesystem::path& url() const { return url_; }

    // The stacks stored in the file, in file order; empty when there is no file. One bad entry
    // fails the whole read.
    std::vector<ComposeStack> load() const;

    // Replaces the file with `stacks`, creating its folder when needed. The new bytes go to a
    // temporary file beside it (".stacks.<UUID>.tmp") which is then renamed over the file, so a
    // failed save leaves the old file whole and no temporary file behind.
    void save(const std::vector<ComposeStack>& stacks) const;

    // Moves an unreadable file out of the way, beside itself, under a name that says so and
    // carries `when` (UTC): "stacks.unreadable-20250131T235959Z.json", with "-2", "-3"... added
    // when that name is taken. Never replaces a file. Returns the new path; FileError when the
    // move fails (the file then stays where it was).
    std::filesystem::path setAside(std::chrono::system_clock::time_point when) const;

    // The file's bytes for `stacks`, and the stacks that bytes describe (pure; used by the above).
    // Encoding refuses what decoding would not give back (StackLocationError, StackEncodingError).
    static std::string encode(const std::vector<ComposeStack>& stacks);
    static std::vector<ComposeStack> decode(std::string_view bytes);

private:
    std::filesystem::path url_;
};

} // namespace tidewell
