#include "app/state/WorkPools.h"

#include <QDeadlineTimer>

namespace tidewell {

namespace {

// Exchanges are short but the monitor, a refresh and user actions overlap; tool runs are bounded
// by their time-outs; Compose runs can wait for minutes, and a refresh reads every stack at once.
constexpr int socketThreads = 8;
constexpr int processThreads = 8;
constexpr int composeThreads = 8;

} // namespace

WorkPools::WorkPools() {
    sockets_.setObjectName(QStringLiteral("tidewell-sockets"));
    sockets_.setMaxThreadCount(socketThreads);
    processes_.setObjectName(QStringLiteral("tidewell-processes"));
    processes_.setMaxThreadCount(processThreads);
    compose_.setObjectName(QStringLiteral("tidewell-compose"));
    compose_.setMaxThreadCount(composeThreads);
}

WorkPools::~WorkPools() {
    // Work still running holds only what it captured by value; waiting keeps its threads from
    // outliving the pools they belong to. The application bounds this wait before it gets here.
    sockets_.waitForDone();
    processes_.waitForDone();
    compose_.waitForDone();
}

bool WorkPools::waitForDone(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    for (QThreadPool* pool : {&sockets_, &processes_, &compose_}) {
        if (!pool->waitForDone(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    return true;
}

} // namespace tidewell
