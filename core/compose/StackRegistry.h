#pragma once

#include "core/compose/ComposeStack.h"
#include "core/support/Error.h"

#include <filesystem>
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

// The user's list of stacks, kept whole in one JSON file ("stacks.json"): an array of objects
// with "id" (upper-case UUID), "name", "fileURL" (a file URL) and "overrideFiles" (file URLs),
// written compactly with every "/" escaped.
//
// Errors reach the caller unchanged: FileError for file-system failures, json::JsonDecodeError
// for a file that does not decode, StackEncodingError for a list that cannot be encoded.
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

    // The file's bytes for `stacks`, and the stacks that bytes describe (pure; used by the above).
    static std::string encode(const std::vector<ComposeStack>& stacks);
    static std::vector<ComposeStack> decode(std::string_view bytes);

private:
    std::filesystem::path url_;
};

} // namespace tidewell
