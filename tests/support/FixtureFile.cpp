#include "support/FixtureFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tidewell::testing {

std::string readFixture(const std::string& relativePath) {
    const std::string path = std::string(TIDEWELL_FIXTURES_DIR) + "/" + relativePath;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read fixture " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tidewell::testing
