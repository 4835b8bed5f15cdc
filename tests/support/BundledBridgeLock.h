#pragma once

namespace tidewell::testing {

// Held by every test that runs the staged bundle's bridge, for the whole test. Stopping or
// restarting the runtime ends every process of this user that runs that program, so a test that
// does so would end the bridge of another test running beside it. The lock is a file of the build
// folder: ctest's parallel jobs are separate processes.
class BundledBridgeLock {
public:
    BundledBridgeLock();
    ~BundledBridgeLock();
    BundledBridgeLock(const BundledBridgeLock&) = delete;
    BundledBridgeLock& operator=(const BundledBridgeLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace tidewell::testing
