#include "core/api/DockerLogDemultiplexer.h"

#include "core/support/Text.h"

#include <cstdint>
#include <cstring>

namespace tidewell {

namespace {

constexpr std::size_t kHeaderSize = 8;

std::uint32_t payloadSize(const char* header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header) + 4;
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// True when the bytes are a whole number of frames, the last ending exactly at the end.
bool isFramed(std::string_view bytes) {
    if (bytes.size() < kHeaderSize) {
        return false;
    }
    std::size_t start = 0;
    while (bytes.size() - start >= kHeaderSize) {
        const std::size_t size = payloadSize(bytes.data() + start);
        if (size > bytes.size() - start - kHeaderSize) {
            return false;
        }
        start += kHeaderSize + size;
    }
    return start == bytes.size();
}

bool hasHighBit(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return (word & 0x8080808080808080ULL) != 0;
}

// Valid UTF-8 is ASCII with runs of multi-byte sequences; since every byte of such a sequence
// has its high bit set, each run can be checked on its own. Logs are mostly ASCII, which this
// passes over a word at a time.
bool isValidUtf8Fast(std::string_view bytes) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t offset = 0;
    while (offset < size) {
        if (size - offset >= 16 && !hasHighBit(data + offset) && !hasHighBit(data + offset + 8)) {
            offset += 16;
            continue;
        }
        if (static_cast<unsigned char>(data[offset]) < 0x80) {
            ++offset;
            continue;
        }
        std::size_t end = offset + 1;
        while (end < size && static_cast<unsigned char>(data[end]) >= 0x80) {
            ++end;
        }
        if (!text::isValidUtf8(bytes.substr(offset, end - offset))) {
            return false;
        }
        offset = end;
    }
    return true;
}

std::string asText(std::string&& bytes) {
    if (isValidUtf8Fast(bytes)) {
        return std::move(bytes);
    }
    return text::decodeUtf8Lossy(bytes);
}

} // namespace

std::string decodeLogs(std::string_view bytes) {
    if (!isFramed(bytes)) {
        return asText(std::string(bytes));
    }
    std::string payloads;
    payloads.reserve(bytes.size());
    std::size_t read = 0;
    while (read < bytes.size()) {
        const std::size_t size = payloadSize(bytes.data() + read);
        payloads.append(bytes.data() + read + kHeaderSize, size);
        read += kHeaderSize + size;
    }
    return asText(std::move(payloads));
}

std::string decodeLogs(std::string&& bytes) {
    if (!isFramed(bytes)) {
        return asText(std::move(bytes));
    }
    // Every payload moves left over the headers before it; the write position never passes the
    // read position, so the frames still unread are never overwritten. The text is checked right
    // behind the moves, while it is still in the cache, up to the start of the last character
    // written, which may continue in the next frame.
    char* data = bytes.data();
    std::size_t read = 0;
    std::size_t write = 0;
    std::size_t checked = 0;
    bool valid = true;
    while (read < bytes.size()) {
        const std::size_t size = payloadSize(data + read);
        read += kHeaderSize;
        if (size > 0) {
            std::memmove(data + write, data + read, size);
        }
        read += size;
        write += size;
        if (valid) {
            std::size_t end = write;
            for (int back = 0; back < 4 && end > checked; ++back) {
                const auto byte = static_cast<unsigned char>(data[end - 1]);
                if (byte < 0x80) {
                    break;
                }
                --end;
                if (byte >= 0xC0) {
                    break;
                }
            }
            valid = isValidUtf8Fast(std::string_view(data + checked, end - checked));
            checked = end;
        }
    }
    bytes.resize(write);
    if (valid && isValidUtf8Fast(std::string_view(bytes).substr(checked))) {
        return std::move(bytes);
    }
    return text::decodeUtf8Lossy(bytes);
}

} // namespace tidewell
