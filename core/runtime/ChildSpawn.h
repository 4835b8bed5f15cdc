#pragma once

#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

// The pieces every child this system starts shares: descriptors that close themselves, the
// spawn attributes that give a child a clean slate, and the argument and environment vectors.
namespace tidewell::spawn {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1); // a failure to close is ignored

private:
    int fd_ = -1;
};

// A close-on-exec pipe; a failure throws ProcessLaunchError for `executablePath`.
void openPipe(Descriptor& readEnd, Descriptor& writeEnd, const std::string& executablePath);

// File actions and attributes for one posix_spawn call. Standard input comes from /dev/null;
// the caller adds what it wants for 1 and 2, then `seal()` closes every other descriptor in
// the child, close-on-exec or not, and gives it no blocked signals and SIGPIPE at its default
// even if we ignore it.
class SpawnSetup {
public:
    SpawnSetup();
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    void seal();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// argv for the child: the executable's full path first (the process table matches on it), then
// the arguments. The strings must outlive the pointers.
struct ArgumentVector {
    ArgumentVector(const std::string& executablePath, const std::vector<std::string>& arguments);
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// envp for the child from a map of names to values.
struct EnvironmentVector {
    explicit EnvironmentVector(const std::map<std::string, std::string>& environment);
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

} // namespace tidewell::spawn
