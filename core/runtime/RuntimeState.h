#pragma once

#include "core/runtime/UnroutableNetwork.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tidewell {

// How the runtime is doing, derived afresh from its inputs after every start attempt, probe,
// wait and refresh. A plain value: the screens read its title, detail and the two rules
// `allowsMutations` and `isHealthy`.
class RuntimeState {
public:
    enum class Kind { degraded, detached, foreignBridge, offline, unknown, starting, running };

    // The reason `resolve` uses for `offline` when it is given none.
    static const std::string genericFailure;

    // The socket answers, but networks with published ports have no host route.
    static RuntimeState degraded(std::vector<UnroutableNetwork> networks);
    // The container system stores into a folder that no longer exists.
    static RuntimeState detached(std::string appRoot);
    // The socket answers, but not for this product's bridge.
    static RuntimeState foreignBridge(std::string socketPath);
    // Nothing answers and nothing is starting.
    static RuntimeState offline(std::string reason);
    static RuntimeState unknown() { return RuntimeState(); }
    static RuntimeState starting() { return RuntimeState(Kind::starting); }
    static RuntimeState running() { return RuntimeState(Kind::running); }

    // The model's initial value.
    RuntimeState() = default;

    // The one derivation, first rule that applies wins: a foreign bridge on an answering socket;
    // a missing storage root (whether or not the socket answers); an answering socket (running,
    // or degraded when networks lack a route); a start under way or a helper child running
    // (starting); otherwise offline with `failure`, or with `genericFailure` when there is none.
    static RuntimeState resolve(bool socketResponds, bool helperRunning, bool isStarting,
                                const std::optional<std::string>& failure,
                                const std::vector<UnroutableNetwork>& unroutableNetworks,
                                const std::optional<std::string>& missingAppRoot,
                                const std::optional<std::string>& foreignBridge);

    Kind kind() const { return kind_; }
    // The payloads: each present only for its own case.
    const std::vector<UnroutableNetwork>& networks() const { return networks_; }
    std::optional<std::string> appRoot() const { return textFor(Kind::detached); }
    std::optional<std::string> socketPath() const { return textFor(Kind::foreignBridge); }
    std::optional<std::string> reason() const { return textFor(Kind::offline); }

    std::string title() const;
    std::optional<std::string> detail() const;
    // The name of a system symbol image; the screens draw their own icons.
    std::string symbol() const;
    bool isHealthy() const;
    bool allowsMutations() const;
    bool isDegraded() const;

    // The case and its payload, for logs and test output.
    std::string rendering() const;

    bool operator==(const RuntimeState&) const = default;

private:
    explicit RuntimeState(Kind kind) : kind_(kind) {}
    std::optional<std::string> textFor(Kind kind) const {
        return kind_ == kind ? std::optional<std::string>(text_) : std::nullopt;
    }

    Kind kind_ = Kind::unknown;
    std::vector<UnroutableNetwork> networks_;
    std::string text_;
};

inline std::ostream& operator<<(std::ostream& out, const RuntimeState& state) {
    return out << state.rendering();
}

} // namespace tidewell
