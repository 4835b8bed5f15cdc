#pragma once

#include "support/TemporaryDirectory.h"

#include <string>

namespace tidewell::testing {

// A real engine of one test's own, with the local test image, stopped when the object goes
// away. For tests that list, measure or prune: on the shared engine they would see, take or race
// with what other tests running at the same time make and remove.
class PrivateEngine {
public:
    // Throws std::runtime_error with the start script's output when the engine does not start.
    PrivateEngine();
    ~PrivateEngine();
    PrivateEngine(const PrivateEngine&) = delete;
    PrivateEngine& operator=(const PrivateEngine&) = delete;

    std::string socketPath() const;

private:
    std::filesystem::path folder() const { return root_ / "e"; }

    TemporaryDirectory root_{"twp"};
};

} // namespace tidewell::testing
