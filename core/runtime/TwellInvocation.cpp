#include "core/runtime/TwellInvocation.h"

#include <algorithm>
#include <charconv>

namespace tidewell {

const std::string TwellInvocation::defaultCommand = "doctor";

namespace {

bool isValueOption(const std::string& name) {
    return name == "socket" || name == "tail";
}

std::string normalizedOptionName(const std::string& argument) {
    const auto name = argument.substr(std::min(argument.find_first_not_of('-'), argument.size()));
    if (name == "a") {
        return "all";
    }
    if (name == "f") {
        return "force";
    }
    if (name == "h") {
        return "help";
    }
    return name;
}

} // namespace

TwellInvocation::TwellInvocation(const std::vector<std::string>& arguments) {
    std::optional<std::string> parsedCommand;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--") {
            trailing.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            arguments.end());
            passthrough.insert(passthrough.end(), trailing.begin(), trailing.end());
            break;
        }
        if (argument.size() > 1 && argument.front() == '-') {
            const auto name = normalizedOptionName(argument);
            if (isValueOption(name) && i + 1 < arguments.size()) {
                const auto& optionValue = arguments[++i];
                options[name] = optionValue;
                if (parsedCommand && name != "socket") {
                    passthrough.push_back(argument);
                    passthrough.push_back(optionValue);
                }
            } else {
                flags.insert(name);
                if (parsedCommand) {
                    passthrough.push_back(argument);
                }
            }
            continue;
        }
        if (!parsedCommand) {
            parsedCommand = argument;
        } else {
            positional.push_back(argument);
            passthrough.push_back(argument);
        }
    }
    command = parsedCommand.value_or(defaultCommand);
}

std::optional<std::string> TwellInvocation::value(const std::string& name) const {
    if (const auto found = options.find(name); found != options.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<std::int64_t> TwellInvocation::intValue(const std::string& name) const {
    const auto text = value(name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Parse with the sign so that the smallest value, whose magnitude has no positive twin, fits.
    std::string signedDigits(negative ? "-" : "");
    signedDigits += digits;
    std::int64_t number = 0;
    const auto* end = signedDigits.data() + signedDigits.size();
    const auto [stop, error] = std::from_chars(signedDigits.data(), end, number);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

} // namespace tidewell
