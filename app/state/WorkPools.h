#pragma once

#include <QThreadPool>
#include <chrono>

namespace tidewell {

// The threads that blocking core calls run on. Socket exchanges, short child processes and
// Compose runs get pools of their own: a Compose run has no time-out and may hold its thread for
// as long as it likes, so neither a ping nor the monitor's diagnostics ever wait behind one.
class WorkPools {
public:
    WorkPools();
    ~WorkPools();
    WorkPools(const WorkPools&) = delete;
    WorkPools& operator=(const WorkPools&) = delete;

    QThreadPool& sockets() { return sockets_; }
    QThreadPool& processes() { return processes_; }
    QThreadPool& compose() { return compose_; }

    // Waits until every pool is idle, at most `limit` in all; false when work still runs.
    bool waitForDone(std::chrono::milliseconds limit);

private:
    QThreadPool sockets_;
    QThreadPool processes_;
    QThreadPool compose_;
};

} // namespace tidewell
