#pragma once

#include "core/compose/ComposePortMapping.h"
#include "core/compose/ComposeVolumeMount.h"
#include "core/support/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Adds or removes one published port or volume mount of one service in the text of a compose
// file, line by line and without a YAML library, so that every line it does not have to change
// stays byte for byte as the user wrote it (comments, blank lines, anchors, quoting, key order).
//
// It finds the top-level "services:" key, the service's block and that block's "ports:" or
// "volumes:" key, and edits the key's sequence either in place on a one-line flow sequence
// (`ports: [a, b]`) or as block items (`- item` lines). What it cannot edit safely (nested
// mappings, long-syntax items, keys written with tags or anchors, layouts YAML readers read
// differently, a key of its own for a service whose merged mappings (`<<: *defaults`) hold or
// may hold that key) is refused with EditError rather than rewritten. Lines end with LF or CRLF;
// inserted lines take the line end of the file's first line.
//
// Every operation is a pure function: it returns the whole edited text or throws EditError.
// Adding an entry the sequence already holds returns the text unchanged.
class ComposeFileEditor {
public:
    // Why an edit was refused. No text of its own; shown by its rendering.
    class EditError : public Error {
    public:
        enum class Kind { serviceNotFound, entryNotFound, malformedDocument };
        // No service of that name (the payload is the name as passed).
        static EditError serviceNotFound(std::string service) {
            return {Kind::serviceNotFound, std::move(service)};
        }
        // Nothing to remove (the payload is the entry's raw text).
        static EditError entryNotFound(std::string raw) {
            return {Kind::entryNotFound, std::move(raw)};
        }
        // The file is not laid out in a way the editor can edit safely.
        static EditError malformedDocument(std::string reason) {
            return {Kind::malformedDocument, std::move(reason)};
        }
        Kind kind() const { return kind_; }
        const std::string& payload() const { return payload_; }
        std::string rendering() const override;
        bool operator==(const EditError& other) const {
            return kind_ == other.kind_ && payload_ == other.payload_;
        }

    private:
        EditError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
        Kind kind_;
        std::string payload_;
    };

    // What an add gives: the edited text and, when the text is unchanged because the service
    // already has an entry that covers the wanted one without being it (the same target, or the
    // same container port with another host port), that entry as the file writes it. An entry
    // that is there exactly as wanted gives the unchanged text alone.
    struct Addition {
        std::string text;
        std::optional<std::string> coveredBy;
    };
    static Addition addingPort(const ComposePortMapping& port, const std::string& service,
                               std::string_view text);
    static Addition addingVolume(const ComposeVolumeMount& volume, const std::string& service,
                                 std::string_view text);

    static std::string addPort(const ComposePortMapping& port, const std::string& service,
                               std::string_view text);
    static std::string removePort(const ComposePortMapping& port, const std::string& service,
                                  std::string_view text);
    static std::string addVolume(const ComposeVolumeMount& volume, const std::string& service,
                                 std::string_view text);
    static std::string removeVolume(const ComposeVolumeMount& volume, const std::string& service,
                                    std::string_view text);

    // The item text written for a new entry: a port always in double quotes, a volume bare
    // unless it needs quoting; quoted text has its backslashes, double quotes and control
    // characters escaped, so no value can reshape the YAML around it.
    static std::string portItemText(const ComposePortMapping& port);
    static std::string volumeItemText(const ComposeVolumeMount& volume);
    static bool needsQuoting(std::string_view text);
};

} // namespace tidewell
