#pragma once

#include <filesystem>
#include <string>

namespace tidewell::testing {

// A fresh folder under /tmp, removed with everything in it when the object goes away. Short
// paths on purpose: Unix socket paths inside it must stay under 104 bytes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "tw");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace tidewell::testing
