#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerDetail.h"
#include "core/api/DockerDiskUsage.h"
#include "core/api/DockerImageDetail.h"
#include "core/api/DockerJson.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <string>

// This program counts the bytes its C++ allocations hold, so that a test can tell how much a
// decode took at its highest: an answer read into one tree takes many times its own size.
namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void released(void* block) noexcept {
    if (block != nullptr) {
        liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

} // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    released(block);
}
void operator delete[](void* block) noexcept {
    released(block);
}
void operator delete(void* block, std::size_t) noexcept {
    released(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    released(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    released(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    released(block);
}

namespace tidewell {
namespace {

// The most bytes held at once while `work` ran, beyond what was held before it.
std::size_t peakDuring(const std::function<void()>& work) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    work();
    return peakBytes.load() - before;
}

// `count` copies of `element` joined by commas.
std::string repeated(const std::string& element, std::size_t count) {
    std::string out;
    out.reserve((element.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += element;
    }
    return out;
}

template <typename T> bool fails(std::string_view body) {
    try {
        static_cast<void>(decodeDockerJson<T>(body));
        return false;
    } catch (const DockerAPIError& error) {
        return error.kind() == DockerAPIError::Kind::invalidResponseBody;
    }
}

// A tree takes 16 bytes and more for a number written in 2 (and some 90 for an empty object): an
// answer of a few megabytes read whole holds ten and more times its size. Read through what the
// records read, a list stops at its first element that is not a record and a member nobody reads
// is never built. The parser keeps the brackets and commas it has read since its last scalar, so
// an answer of brackets alone may hold up to twice its size there.
TEST(DockerAnswerMemoryTest, AnswersAreNotReadIntoATreeWhole) {
    constexpr std::size_t count = 1'000'000;
    const std::string numbers = "[" + repeated("0", count) + "]";
    const std::string empties = "[" + repeated("{}", count) + "]";
    const std::string junk = R"("Junk":)" + numbers;

    struct Case {
        std::string name;
        std::string body;
        std::function<bool(std::string_view)> decodeFails;
        bool shouldFail;
    };
    const std::vector<Case> cases = {
        {"volumes of numbers", R"({"Volumes":)" + numbers + "}",
         [](std::string_view body) { return fails<DockerDiskUsage>(body); }, true},
        {"disk usage with volumes of numbers", R"({"LayersSize":0,"Volumes":)" + numbers + "}",
         [](std::string_view body) { return fails<DockerDiskUsage>(body); }, true},
        {"disk usage with volumes without names", R"({"Volumes":)" + empties + "}",
         [](std::string_view body) { return fails<DockerDiskUsage>(body); }, true},
        {"disk usage with images of numbers", R"({"Images":)" + numbers + "}",
         [](std::string_view body) { return fails<DockerDiskUsage>(body); }, true},
        {"container inspection with junk", R"({"Id":"a",)" + junk + R"(,"Name":"/web"})",
         [](std::string_view body) { return fails<DockerContainerDetail>(body); }, false},
        {"container inspection with nested junk",
         R"({"Id":"a","Config":{"Cmd":["sh"],)" + junk + R"(},"State":{)" + junk + "}}",
         [](std::string_view body) { return fails<DockerContainerDetail>(body); }, false},
        {"container inspection with a command of numbers",
         R"({"Id":"a","Config":{"Cmd":)" + numbers + "}}",
         [](std::string_view body) { return fails<DockerContainerDetail>(body); }, true},
        {"image inspection with junk", R"({"Architecture":"amd64",)" + junk + "}",
         [](std::string_view body) { return fails<DockerImageDetail>(body); }, false},
    };
    for (const Case& c : cases) {
        bool failed = false;
        const std::size_t peak = peakDuring([&] { failed = c.decodeFails(c.body); });
        EXPECT_EQ(failed, c.shouldFail) << c.name;
        EXPECT_LT(peak, 3 * c.body.size()) << c.name << ": " << c.body.size() << " bytes";
    }
}

// The volume list goes through the client: its answer of numbers fails at its first element.
TEST(DockerAnswerMemoryTest, TheVolumeListFailsAtItsFirstElementThatIsNotAVolume) {
    testing::TemporaryDirectory directory{"twl"};
    const std::string socket = (directory / "engine.sock").string();
    const std::string body = R"({"Volumes":[)" + repeated("0", 1'000'000) + "]}";
    testing::FakeEngine engine(socket);
    engine.enqueue(testing::FakeReply::json(200, body));
    const DockerAPIClient client(socket, DockerRetryPolicy(1, {}));
    // The client holds the answer it read besides the decode, and the engine its copy to send.
    const std::size_t peak =
        peakDuring([&] { EXPECT_THROW(static_cast<void>(client.listVolumes()), DockerAPIError); });
    EXPECT_LT(peak, 3 * body.size());
}

} // namespace
} // namespace tidewell
