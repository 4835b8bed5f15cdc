#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tidewell {

// The parsed argument list of a command-line front end: a command word, its positional
// arguments, value options, flags, everything after "--", and the arguments that belong to the
// command and can be handed on unchanged to a tool the command wraps.
//
// An argument starting with "-" (other than "-" alone) is an option named without its leading
// dashes, "a", "f" and "h" standing for "all", "force" and "help". Only "socket" and "tail" take
// the next argument as their value; every other option is a flag. Options before the command
// and the "socket" option are never passed through.
struct TwellInvocation {
    static const std::string defaultCommand;

    // The first bare argument; "doctor" when there is none.
    std::string command;
    std::vector<std::string> positional;
    std::vector<std::string> trailing;
    std::vector<std::string> passthrough;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    // Parses the program's arguments without the program name.
    explicit TwellInvocation(const std::vector<std::string>& arguments);

    std::optional<std::string> socketPath() const { return value("socket"); }
    // Names are the normalised ones: `isSet("all")` after "-a".
    bool isSet(const std::string& name) const { return flags.count(name) > 0; }
    std::optional<std::string> value(const std::string& name) const;
    // The value as a decimal signed 64-bit integer: an optional sign and ASCII digits, nothing
    // else; absent when missing, malformed or out of range.
    std::optional<std::int64_t> intValue(const std::string& name) const;

    bool operator==(const TwellInvocation&) const = default;
};

} // namespace tidewell
