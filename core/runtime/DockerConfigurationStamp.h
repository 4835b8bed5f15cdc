#pragma once

#include <string>
#include <vector>

namespace tidewell {

// What the Docker tool's answer about its current context depends on, read from the file system
// without running it: the variables that choose the context or the configuration folder, the
// configuration file, the contexts folder and the tool itself. An unchanged stamp means the tool
// would answer as it did last time; reading one costs a few stat calls where a run of the tool
// costs a child process.
class DockerConfigurationStamp {
public:
    // The stamp as things stand now, for a tool looked for at `toolPaths`.
    static DockerConfigurationStamp read(const std::vector<std::string>& toolPaths);

    // The Docker configuration folder a client started with this process's environment uses:
    // DOCKER_CONFIG when set and not empty, else ".docker" in the home folder.
    static std::string configurationFolder();

    // False when a file changed within the clock tick in which the stamp was read: a second
    // change in that tick could leave the same times behind, so an answer read with this stamp
    // must not be kept.
    bool isSettled() const { return settled_; }

    bool operator==(const DockerConfigurationStamp& other) const {
        return variables_ == other.variables_ && files_ == other.files_;
    }

private:
    struct FileStamp {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modifiedNanoseconds = 0;
        long long changedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    std::vector<std::string> variables_;
    std::vector<FileStamp> files_;
    bool settled_ = true;
};

} // namespace tidewell
