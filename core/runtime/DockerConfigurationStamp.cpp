#include "core/runtime/DockerConfigurationStamp.h"

#include "core/runtime/RuntimeProcessConfiguration.h"

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

std::string variable(const char* name) {
    const char* value = ::getenv(name);
    return value == nullptr ? std::string() : std::string(1, '=') + value;
}

} // namespace

std::string DockerConfigurationStamp::configurationFolder() {
    if (const char* folder = ::getenv("DOCKER_CONFIG"); folder && *folder) {
        return folder;
    }
    return homeFolder() + "/.docker";
}

DockerConfigurationStamp DockerConfigurationStamp::read(const std::vector<std::string>& toolPaths) {
    // File times come from the kernel's coarse clock: a file whose times are not before the
    // coarse time taken here may still change within the same tick without changing them.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const long long settledBefore = nanoseconds(now);

    DockerConfigurationStamp stamp;
    for (const char* name : {"DOCKER_HOST", "DOCKER_CONTEXT", "DOCKER_CONFIG", "HOME"}) {
        stamp.variables_.push_back(variable(name));
    }
    const std::string folder = configurationFolder();
    std::vector<std::string> paths = {folder + "/config.json", folder + "/contexts",
                                      folder + "/contexts/meta"};
    paths.insert(paths.end(), toolPaths.begin(), toolPaths.end());
    for (const auto& path : paths) {
        FileStamp file;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            file.exists = true;
            file.device = status.st_dev;
            file.inode = status.st_ino;
            file.size = status.st_size;
            file.modifiedNanoseconds = nanoseconds(status.st_mtim);
            file.changedNanoseconds = nanoseconds(status.st_ctim);
            if (file.modifiedNanoseconds >= settledBefore ||
                file.changedNanoseconds >= settledBefore) {
                stamp.settled_ = false;
            }
        }
        stamp.files_.push_back(file);
    }
    return stamp;
}

} // namespace tidewell
