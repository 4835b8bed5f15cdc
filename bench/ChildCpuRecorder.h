#pragma once

// Where a program's children spent their CPU time, per kind of child: the kernel's task exit
// statistics (taskstats over generic netlink, which needs root) name every task that ends with
// its parent, command name and CPU time in microseconds. A child's own children (the container
// tool's pgrep and curl, for example) count for the child that the program started.

#include <atomic>
#include <cstring>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/taskstats.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tidewell::bench {

class ChildCpuRecorder {
public:
    struct Kind {
        int started = 0;
        double seconds = 0;
    };

    // Starts listening; `available()` says whether the kernel answers (root only).
    ChildCpuRecorder() {
        socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        if (socket_ < 0) {
            return;
        }
        int size = 32 << 20;
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return;
        }
        family_ = familyId();
        if (family_ == 0) {
            return;
        }
        const std::string cpus = "0-" + std::to_string(::sysconf(_SC_NPROCESSORS_CONF) - 1);
        if (!send(family_, TASKSTATS_CMD_GET, TASKSTATS_CMD_ATTR_REGISTER_CPUMASK, cpus.c_str(),
                  cpus.size() + 1)) {
            return;
        }
        timeval wake{0, 200000};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        available_ = true;
        reader_ = std::thread([this] { receive(); });
    }

    ~ChildCpuRecorder() {
        stopping_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

    bool available() const { return available_; }
    // Whether the kernel said it dropped statistics (the reader fell behind).
    bool lostSome() const { return lost_; }

    // From now on, only what ends after this call counts.
    void restart() {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }

    // The descendants of `program` that ended since the last restart, per kind: the command name
    // of the child `program` itself started.
    std::map<std::string, Kind> kinds(int program) const {
        std::lock_guard lock(mutex_);
        std::map<std::string, Kind> result;
        for (const auto& [group, task] : tasks_) {
            if (group == program) {
                continue;
            }
            // Walk up to the child of `program` (the chain ends early for a stranger's task).
            int at = group;
            std::optional<std::string> kind;
            for (int depth = 0; depth < 64; ++depth) {
                const auto found = tasks_.find(at);
                if (found == tasks_.end()) {
                    break;
                }
                if (found->second.parent == program) {
                    kind = found->second.command;
                    break;
                }
                at = found->second.parent;
            }
            if (!kind) {
                continue;
            }
            auto& entry = result[*kind];
            entry.seconds += task.microseconds / 1e6;
            if (task.parent == program) {
                ++entry.started;
            }
        }
        return result;
    }

private:
    struct Task {
        int parent = 0;
        std::string command;
        unsigned long long microseconds = 0;
    };

    struct Request {
        nlmsghdr header;
        genlmsghdr generic;
        char attributes[256];
    };

    bool send(std::uint16_t family, std::uint8_t command, std::uint16_t type, const void* data,
              std::size_t length) {
        Request request{};
        request.header.nlmsg_type = family;
        request.header.nlmsg_flags = NLM_F_REQUEST;
        request.header.nlmsg_pid = static_cast<std::uint32_t>(::getpid());
        request.generic.cmd = command;
        request.generic.version = 1;
        auto* attribute = reinterpret_cast<nlattr*>(request.attributes);
        attribute->nla_type = type;
        attribute->nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + length);
        std::memcpy(reinterpret_cast<char*>(attribute) + NLA_HDRLEN, data, length);
        request.header.nlmsg_len =
            NLMSG_LENGTH(GENL_HDRLEN) + NLA_ALIGN(static_cast<std::uint32_t>(attribute->nla_len));
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return ::sendto(socket_, &request, request.header.nlmsg_len, 0,
                        reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
    }

    std::uint16_t familyId() {
        const char name[] = TASKSTATS_GENL_NAME;
        if (!send(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, CTRL_ATTR_FAMILY_NAME, name, sizeof name)) {
            return 0;
        }
        char buffer[4096];
        const ssize_t length = ::recv(socket_, buffer, sizeof buffer, 0);
        if (length <= 0) {
            return 0;
        }
        auto* header = reinterpret_cast<nlmsghdr*>(buffer);
        if (!NLMSG_OK(header, static_cast<unsigned>(length)) || header->nlmsg_type == NLMSG_ERROR) {
            return 0;
        }
        std::uint16_t id = 0;
        forEachAttribute(static_cast<char*>(NLMSG_DATA(header)) + GENL_HDRLEN,
                         static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(GENL_HDRLEN)),
                         [&](const nlattr* attribute, const char* data) {
                             if (attribute->nla_type == CTRL_ATTR_FAMILY_ID) {
                                 std::memcpy(&id, data, sizeof id);
                             }
                         });
        return id;
    }

    template <typename Visit>
    static void forEachAttribute(const char* data, int length, const Visit& visit) {
        while (length >= NLA_HDRLEN) {
            const auto* attribute = reinterpret_cast<const nlattr*>(data);
            if (attribute->nla_len < NLA_HDRLEN || attribute->nla_len > length) {
                return;
            }
            visit(attribute, data + NLA_HDRLEN);
            const int step = NLA_ALIGN(attribute->nla_len);
            data += step;
            length -= step;
        }
    }

    void receive() {
        std::vector<char> buffer(1 << 16);
        while (!stopping_) {
            const ssize_t length = ::recv(socket_, buffer.data(), buffer.size(), 0);
            if (length < 0) {
                if (errno == ENOBUFS) {
                    lost_ = true;
                }
                continue;
            }
            int left = static_cast<int>(length);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
                 NLMSG_OK(header, static_cast<unsigned>(left)); header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type != family_) {
                    continue;
                }
                forEachAttribute(static_cast<char*>(NLMSG_DATA(header)) + GENL_HDRLEN,
                                 static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(GENL_HDRLEN)),
                                 [&](const nlattr* outer, const char* data) {
                                     // One record per ended thread; the process-wide sum that
                                     // follows for a threaded process would count it twice.
                                     if (outer->nla_type == TASKSTATS_TYPE_AGGR_PID) {
                                         record(data, outer->nla_len - NLA_HDRLEN);
                                     }
                                 });
            }
        }
    }

    void record(const char* data, int length) {
        forEachAttribute(data, length, [&](const nlattr* attribute, const char* value) {
            if (attribute->nla_type != TASKSTATS_TYPE_STATS) {
                return;
            }
            taskstats stats{};
            std::memcpy(&stats, value,
                        std::min<std::size_t>(sizeof stats, attribute->nla_len - NLA_HDRLEN));
            std::lock_guard lock(mutex_);
            auto& task = tasks_[static_cast<int>(stats.ac_tgid)];
            task.microseconds += stats.ac_utime + stats.ac_stime;
            if (stats.ac_pid == stats.ac_tgid) {
                task.parent = static_cast<int>(stats.ac_ppid);
                task.command.assign(stats.ac_comm, strnlen(stats.ac_comm, sizeof stats.ac_comm));
            }
        });
    }

    int socket_ = -1;
    std::uint16_t family_ = 0;
    bool available_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> lost_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::map<int, Task> tasks_;
};

} // namespace tidewell::bench
