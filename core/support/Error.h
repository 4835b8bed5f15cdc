#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tidewell {

// The base of every error the core and the application throw. An error either describes itself
// in a sentence meant for the user, or it has none and is shown by its plain rendering: the
// case's name with its values. `message()` applies that rule in one place.
class Error : public std::exception {
public:
    // The error's own sentence, where it has one.
    virtual std::optional<std::string> description() const { return std::nullopt; }
    // The case name with its values, for example "systemCallFailed(2)".
    virtual std::string rendering() const = 0;

    std::string message() const {
        if (auto text = description()) {
            return *text;
        }
        return rendering();
    }

    const char* what() const noexcept override {
        try {
            cachedWhat_ = message();
        } catch (...) {
            return "error";
        }
        return cachedWhat_.c_str();
    }

private:
    mutable std::string cachedWhat_;
};

// The text a message shows for any exception: an Error's message, otherwise what() says.
inline std::string errorMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->message();
    }
    return error.what();
}

} // namespace tidewell
