#include "core/runtime/DockerContext.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

// A Unix socket bound at `path`; listening unless told otherwise.
int boundSocket(const fs::path& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

TEST(DockerSocketStatusTest, TellsListeningRefusedAndDanglingApart) {
    testing::TemporaryDirectory folder;
    fs::create_directory(folder / "run");
    const auto live = folder / "live.sock";
    const int listening = boundSocket(live, true);
    // A socket file whose owner has gone: connecting is refused.
    const auto stale = folder / "stale.sock";
    ::close(boundSocket(stale, false));

    fs::create_symlink("../live.sock", folder / "run" / "docker.sock");
    fs::create_symlink(stale, folder / "run" / "stale-link.sock");
    fs::create_symlink("../gone/docker.sock", folder / "run" / "dangling.sock");
    writeFileAtomically(folder / "plain", "not a socket");

    const struct {
        fs::path path;
        DockerSocketStatus expected;
    } cases[] = {
        {live, {live.string(), true}},
        {folder / "run" / "docker.sock", {live.string(), true}},
        {stale, {stale.string(), false}},
        {folder / "run" / "stale-link.sock", {stale.string(), false}},
        {folder / "run" / "dangling.sock", {(folder / "gone" / "docker.sock").string(), false}},
        {folder / "missing.sock", {(folder / "missing.sock").string(), false}},
        {folder / "plain", {(folder / "plain").string(), false}},
        {"/" + std::string(120, 'x'), {"/" + std::string(120, 'x'), false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerContext::socketStatus(c.path.string()), c.expected) << c.path;
    }
    ::close(listening);
}

} // namespace
} // namespace tidewell
