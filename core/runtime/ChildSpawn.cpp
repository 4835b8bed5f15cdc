#include "core/runtime/ChildSpawn.h"

#include "core/runtime/ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tidewell::spawn {

namespace {

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

void Descriptor::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

void openPipe(Descriptor& readEnd, Descriptor& writeEnd, const std::string& executablePath) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw ProcessLaunchError(executablePath, errno);
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
}

SpawnSetup::SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
}

SpawnSetup::~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
}

void SpawnSetup::seal() {
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t signals;
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &signals);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ArgumentVector::ArgumentVector(const std::string& executablePath,
                               const std::vector<std::string>& arguments) {
    strings.reserve(arguments.size() + 1);
    strings.push_back(executablePath);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    pointers = pointersTo(strings);
}

EnvironmentVector::EnvironmentVector(const std::map<std::string, std::string>& environment) {
    strings.reserve(environment.size());
    for (const auto& [name, value] : environment) {
        strings.push_back(name + "=" + value);
    }
    pointers = pointersTo(strings);
}

} // namespace tidewell::spawn
