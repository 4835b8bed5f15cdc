#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace tidewell {

// One running instance per user and bundle identifier: the first instance listens on a local
// socket named after the identifier, in a folder only this user can make entries in; a later one
// finds it there, asks it to come forward and quits. A lock file beside the socket makes the
// look-and-listen one step, so two launches at the same moment give exactly one instance. An
// answer counts only from a process of this user: a socket anyone else holds is ignored.
// It runs before the model exists, so an instance that quits never starts the runtime. The socket
// is a plain Unix socket watched by the event loop: it needs nothing beyond Qt Core, so the
// network module is not loaded before the window's first frame.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `identifier` empty: no check is made and every instance runs. `folder` empty: the standard
    // one (socketFolder()).
    explicit SingleInstance(QString identifier, QObject* parent = nullptr);
    SingleInstance(QString identifier, std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run: no instance of this user answered, and this one
    // now listens (or no private folder exists, and it runs unchecked). False when another
    // instance answered and was asked to come forward.
    bool claim();

    // Stops answering for good and removes the socket, so that a launch from now on runs.
    void close();

    // Where the socket lives: $XDG_RUNTIME_DIR when it is this user's private folder, else
    // "tidewell-<uid>" in `temporaryFolder`, made 0700 and checked to be this user's own folder
    // and no link. Nothing when neither qualifies.
    static std::optional<std::filesystem::path> socketFolder();
    static std::optional<std::filesystem::path>
    socketFolder(const char* xdgRuntimeDir, const std::filesystem::path& temporaryFolder);

    // The socket's path in `folder` for an identifier.
    static std::filesystem::path socketPath(const std::filesystem::path& folder,
                                            const QString& identifier);

signals:
    // A later launch of this user asked this instance to bring its window forward.
    void activationRequested();

private:
    struct Peer;

    bool askRunningInstance(const std::filesystem::path& path);
    void listen(const std::filesystem::path& path);
    void acceptPeers();
    void pauseAccepting();
    void readPeer(Peer& peer);
    void dropPeer(Peer& peer);

    QString identifier_;
    std::filesystem::path folder_;
    std::filesystem::path listening_;
    int server_ = -1;
    QSocketNotifier* serverNotifier_ = nullptr;
    std::vector<std::unique_ptr<Peer>> peers_;
};

} // namespace tidewell
