#pragma once

#include <string>

namespace tidewell::testing {

// The bytes of a file under tests/fixtures, for example readFixture("api/podman-volumes.json").
// Fails the calling test (by throwing) when the file cannot be read.
std::string readFixture(const std::string& relativePath);

} // namespace tidewell::testing
