#include "core/runtime/DockerSocketStatus.h"

#include "core/api/UnixSocketTransport.h"
#include "core/runtime/DockerContext.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tidewell::DockerContext {

namespace {

// Whether a Unix-socket connection to `path` succeeds within 100 milliseconds. Nothing is
// written; the socket is closed on every path.
bool canConnect(const std::string& path) {
    sockaddr_un address{};
    try {
        address = makeUnixSocketAddress(path);
    } catch (const std::exception&) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool reachable = false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            reachable = true;
        } else if (errno == EINPROGRESS) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 100) > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                reachable =
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
        }
    }
    ::close(fd);
    return reachable;
}

} // namespace

DockerSocketStatus socketStatus(const std::string& path) {
    namespace fs = std::filesystem;
    std::string target = path;
    std::error_code error;
    const auto destination = fs::read_symlink(path, error);
    if (!error) {
        target = destination.is_absolute()
                     ? destination.string()
                     : (fs::path(path).parent_path() / destination).lexically_normal().string();
    }
    return {target, canConnect(target)};
}

} // namespace tidewell::DockerContext
