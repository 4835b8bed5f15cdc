#include "app/state/WorkPools.h"

namespace tidewell {

namespace {

// Exchanges are short but the monitor, a refresh and user actions overlap; children can wait for
// minutes, so a few of them must not use up the threads of the others.
constexpr int socketThreads = 8;
constexpr int processThreads = 8;

} // namespace

WorkPools::WorkPools() {
    sockets_.setObjectName(QStringLiteral("tidewell-sockets"));
    sockets_.setMaxThreadCount(socketThreads);
    processes_.setObjectName(QStringLiteral("tidewell-processes"));
    processes_.setMaxThreadCount(processThreads);
}

WorkPools::~WorkPools() {
    // Work still running holds only what it captured by value; waiting keeps its threads from
    // outliving the pools they belong to.
    sockets_.waitForDone();
    processes_.waitForDone();
}

} // namespace tidewell
