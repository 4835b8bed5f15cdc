#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace tidewell {

// One running instance per user and bundle identifier: the first instance listens on a local
// socket named after the identifier, in a folder only this user can make entries in; a later one
// finds it there, asks it to come forward and quits. A lock file beside the socket makes the
// look-and-listen one step, so two launches at the same moment give exactly one instance. The lock
// is held from the look until the launch can answer (its window is up and its event loop about to
// run): a launch that hangs on its way there must not take requests it will never act on, and a
// later launch waits for the lock only so long before it runs on its own. An answer counts only
// from a process of this user: a socket anyone else holds is ignored.
// It runs before the model exists, so an instance that quits never starts the runtime. The socket
// is a plain Unix socket watched by the event loop: it needs nothing beyond Qt Core, so the
// network module is not loaded before the window's first frame.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How long a launch waits for another launch that is still starting.
    static constexpr std::chrono::milliseconds defaultClaimWait{10000};

    // `identifier` empty: no check is made and every instance runs. `folder` empty: the standard
    // one (socketFolder()).
    explicit SingleInstance(QString identifier, QObject* parent = nullptr);
    SingleInstance(QString identifier, std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run: no instance of this user answered (or no
    // private folder exists, and it runs unchecked), and this one holds the claim until
    // startAnswering(). False when another instance answered and was asked to come forward.
    // Waits at most the claim wait (setClaimWait) for a launch that holds the claim; past that
    // this one runs.
    bool claim();

    // Listens from now on, unless an instance of this user already answers (one that ran while
    // this launch was slow to start), and lets the claim go. Call it once the launch can act on a
    // request: right before the event loop runs.
    void startAnswering();

    // Stops answering for good and removes the socket, so that a launch from now on runs.
    void close();

    void setClaimWait(std::chrono::milliseconds wait) { claimWait_ = wait; }

    // Where the socket lives: $XDG_RUNTIME_DIR when it is this user's private folder, else
    // "instance" in the product's data folder under `home` ("Library/Application Support/
    // Tidewell"), made 0700 and checked to be this user's own folder and no link. Nothing when
    // neither qualifies.
    static std::optional<std::filesystem::path> socketFolder();
    static std::optional<std::filesystem::path> socketFolder(const char* xdgRuntimeDir,
                                                             const std::filesystem::path& home);

    // The socket's path in `folder` for an identifier.
    static std::filesystem::path socketPath(const std::filesystem::path& folder,
                                            const QString& identifier);

signals:
    // A later launch of this user asked this instance to bring its window forward.
    void activationRequested();

private:
    struct Peer;

    bool askRunningInstance(const std::filesystem::path& path, bool activate, bool reportForeign);
    void listen(const std::filesystem::path& path);
    void releaseClaim();
    void acceptPeers();
    void pauseAccepting();
    void readPeer(Peer& peer);
    void dropPeer(Peer& peer);

    QString identifier_;
    std::filesystem::path folder_;
    std::chrono::milliseconds claimWait_ = defaultClaimWait;
    // The socket's path once claim() let this launch run with a check; then the lock's
    // descriptor until startAnswering() (-1 when the wait for it ran out).
    std::filesystem::path claimed_;
    int claimLock_ = -1;
    std::filesystem::path listening_;
    int server_ = -1;
    QSocketNotifier* serverNotifier_ = nullptr;
    std::vector<std::unique_ptr<Peer>> peers_;
};

} // namespace tidewell
