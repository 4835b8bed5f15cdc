#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tidewell {

// SHA-256 of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Incremental hashing, for files read piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    std::array<std::uint8_t, 32> finish();

private:
    void* context_;
};

std::string hexLower(const std::uint8_t* bytes, std::size_t count);

} // namespace tidewell
