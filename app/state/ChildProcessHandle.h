#pragma once

namespace tidewell {

// A child process the model launched and keeps an eye on (the runtime helper). The model only
// asks whether it still runs; two handles are the same child only when they are the same object.
class ChildProcessHandle {
public:
    virtual ~ChildProcessHandle() = default;
    virtual bool isRunning() const = 0;
};

} // namespace tidewell
