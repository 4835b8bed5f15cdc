#pragma once

#include <QThreadPool>

namespace tidewell {

// The threads that blocking core calls run on. Socket exchanges and child processes get pools of
// their own: a child without a time-out (a Compose run) may hold its thread for as long as it
// likes and must never keep a ping waiting.
class WorkPools {
public:
    WorkPools();
    ~WorkPools();
    WorkPools(const WorkPools&) = delete;
    WorkPools& operator=(const WorkPools&) = delete;

    QThreadPool& sockets() { return sockets_; }
    QThreadPool& processes() { return processes_; }

private:
    QThreadPool sockets_;
    QThreadPool processes_;
};

} // namespace tidewell
