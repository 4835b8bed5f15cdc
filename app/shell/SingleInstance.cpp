#include "app/shell/SingleInstance.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr int answerMilliseconds = 2000;
const QByteArray activateRequest = QByteArrayLiteral("activate\n");

// A folder of this user's that no one else may make entries in: its own, no link, no access
// for group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED,
                                       &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// The lock beside the socket, held while this launch looks for an instance and listens.
class ClaimLock {
public:
    explicit ClaimLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0) {
            qWarning().noquote() << "Tidewell: could not open the instance lock" << path.c_str()
                                 << "-" << std::strerror(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ClaimLock() {
        if (fd_ >= 0) {
            ::close(fd_); // also lets the lock go
        }
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

private:
    int fd_;
};

} // namespace

SingleInstance::SingleInstance(QString identifier, QObject* parent)
    : SingleInstance(std::move(identifier), std::filesystem::path(), parent) {}

SingleInstance::SingleInstance(QString identifier, std::filesystem::path folder, QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

std::optional<std::filesystem::path> SingleInstance::socketFolder() {
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path base = "/tmp";
    if (temporary != nullptr && std::filesystem::path(temporary).is_absolute()) {
        base = temporary;
    }
    return socketFolder(std::getenv("XDG_RUNTIME_DIR"), base);
}

std::optional<std::filesystem::path>
SingleInstance::socketFolder(const char* xdgRuntimeDir,
                             const std::filesystem::path& temporaryFolder) {
    if (xdgRuntimeDir != nullptr && std::filesystem::path(xdgRuntimeDir).is_absolute() &&
        isPrivateFolder(xdgRuntimeDir)) {
        return std::filesystem::path(xdgRuntimeDir);
    }
    const auto own = temporaryFolder / ("tidewell-" + std::to_string(::getuid()));
    // An existing entry is checked like a new one: someone else may have made it first.
    ::mkdir(own.c_str(), 0700);
    if (isPrivateFolder(own)) {
        return own;
    }
    return std::nullopt;
}

std::filesystem::path SingleInstance::socketPath(const std::filesystem::path& folder,
                                                 const QString& identifier) {
    return folder / (identifier.toStdString() + ".socket");
}

bool SingleInstance::askRunningInstance(const std::filesystem::path& path) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path.string()));
    if (!socket.waitForConnected(answerMilliseconds)) {
        return false;
    }
    const auto peer = peerUser(socket.socketDescriptor());
    if (peer != ::getuid()) {
        qWarning().noquote() << "Tidewell: ignoring the instance socket" << path.c_str()
                             << "held by user"
                             << (peer ? QString::number(*peer) : QStringLiteral("unknown"));
        return false;
    }
    socket.write(activateRequest);
    socket.waitForBytesWritten(answerMilliseconds);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen(const std::filesystem::path& path) {
    server_ = new QLocalServer(this);
    const QString name = QString::fromStdString(path.string());
    // Under the lock no instance of ours answered, so whatever holds the name is a socket left by
    // an instance that died, or one we do not trust: it goes, and this one takes the name.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        qWarning().noquote() << "Tidewell: could not listen on" << name << "-"
                             << server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (peerUser(peer->socketDescriptor()) != ::getuid()) {
                peer->abort();
                continue;
            }
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one fixed request, as the first line, counts; anything else ends the
                // conversation.
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > activateRequest.size()) {
                        peer->abort();
                    }
                    return;
                }
                const bool activates = peer->readLine(64) == activateRequest;
                peer->disconnectFromServer();
                if (activates) {
                    emit activationRequested();
                }
            });
        }
    });
}

bool SingleInstance::claim() {
    if (identifier_.isEmpty()) {
        return true;
    }
    std::filesystem::path folder = folder_;
    if (folder.empty()) {
        const auto found = socketFolder();
        if (!found) {
            qWarning().noquote() << "Tidewell: no private folder for the instance socket; "
                                    "this launch runs without looking for another instance";
            return true;
        }
        folder = *found;
    }
    const auto path = socketPath(folder, identifier_);
    ClaimLock lock(folder / (identifier_.toStdString() + ".lock"));
    if (askRunningInstance(path)) {
        return false;
    }
    listen(path);
    return true;
}

void SingleInstance::close() {
    if (server_ != nullptr) {
        server_->close(); // removes the socket file it made
        delete server_;
        server_ = nullptr;
    }
}

} // namespace tidewell
