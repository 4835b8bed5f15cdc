#include "app/shell/SingleInstance.h"

#include "core/runtime/RuntimeProcessConfiguration.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr int answerMilliseconds = 2000;
// How long the listener rests when a connection cannot be accepted for want of descriptors or
// memory.
constexpr int acceptPauseMilliseconds = 500;
const QByteArray activateRequest = QByteArrayLiteral("activate\n");

// A folder of this user's that no one else may make entries in: its own, no link, no access
// for group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(int descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// The socket address of `path`. A socket's name holds at most 107 bytes, fewer than the folder
// under a long home path takes by itself: a longer path is reached through a descriptor of its
// folder held for the address's life ("/proc/self/fd/N/<name>"), which the system resolves to
// the same folder as any path. Invalid, with the error number, when neither form fits or the
// folder cannot be opened.
class SocketAddress {
public:
    explicit SocketAddress(const std::filesystem::path& path) {
        address_.sun_family = AF_UNIX;
        if (fits(path.native())) {
            return;
        }
        folder_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            error_ = errno;
            return;
        }
        if (!fits("/proc/self/fd/" + std::to_string(folder_) + "/" + path.filename().string())) {
            error_ = ENAMETOOLONG;
        }
    }
    ~SocketAddress() {
        if (folder_ >= 0) {
            ::close(folder_);
        }
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool valid() const { return error_ == 0; }
    int error() const { return error_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }

private:
    bool fits(const std::string& name) {
        if (name.size() >= sizeof address_.sun_path) {
            error_ = ENAMETOOLONG;
            return false;
        }
        std::memcpy(address_.sun_path, name.c_str(), name.size());
        error_ = 0;
        return true;
    }

    sockaddr_un address_{};
    int folder_ = -1;
    int error_ = 0;
};

constexpr std::chrono::milliseconds claimPollInterval{20};

// The lock beside the socket, held while this launch looks for an instance and until it
// listens. Its descriptor; -1 when it could not be opened, or another launch held it for all of
// `wait` (a launch stuck before it answers must not stop every later one).
int takeClaimLock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning().noquote() << "Tidewell: could not open the instance lock" << path.c_str() << "-"
                             << std::strerror(errno);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            qWarning().noquote() << "Tidewell: another launch has held the instance lock"
                                 << path.c_str() << "for too long; this one runs without it";
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(claimPollInterval);
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QString identifier, QObject* parent)
    : SingleInstance(std::move(identifier), std::filesystem::path(), parent) {}

SingleInstance::SingleInstance(QString identifier, std::filesystem::path folder, QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)), folder_(std::move(folder)) {}

// A connection from a later launch, until it has sent its line or hung up.
struct SingleInstance::Peer {
    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
};

SingleInstance::~SingleInstance() {
    close();
}

std::optional<std::filesystem::path> SingleInstance::socketFolder() {
    return socketFolder(std::getenv("XDG_RUNTIME_DIR"), homeFolder());
}

std::optional<std::filesystem::path>
SingleInstance::socketFolder(const char* xdgRuntimeDir, const std::filesystem::path& home) {
    if (xdgRuntimeDir != nullptr && std::filesystem::path(xdgRuntimeDir).is_absolute() &&
        isPrivateFolder(xdgRuntimeDir)) {
        return std::filesystem::path(xdgRuntimeDir);
    }
    // Not the shared temporary folder: there anyone may take the name first, and every launch
    // would then run unchecked.
    const auto dataFolder = home / "Library/Application Support/Tidewell";
    const auto own = dataFolder / "instance";
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder, ignored);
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

// With `activate` false it only finds out whether an instance of ours answers there: the
// connection ends before a whole request, which the instance ignores. A socket held by another
// user is said in the log when `reportForeign` holds (once per launch, not once per look).
bool SingleInstance::askRunningInstance(const std::filesystem::path& path, bool activate,
                                        bool reportForeign) {
    const SocketAddress address(path);
    if (!address.valid()) {
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    // An instance whose queue of connections is full makes the connect wait: this bounds that
    // wait, and the request's write.
    const timeval limit{answerMilliseconds / 1000, (answerMilliseconds % 1000) * 1000};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool answered = false;
    if (::connect(descriptor, address.get(), address.size()) == 0) {
        const auto peer = peerUser(descriptor);
        if (peer != ::getuid()) {
            if (reportForeign) {
                qWarning().noquote()
                    << "Tidewell: ignoring the instance socket" << path.c_str() << "held by user"
                    << (peer ? QString::number(*peer) : QStringLiteral("unknown"));
            }
        } else {
            answered = true;
        }
        if (answered && activate) {
            // An instance that hangs up at once must not end this process with SIGPIPE.
            (void)!::send(descriptor, activateRequest.constData(),
                          static_cast<size_t>(activateRequest.size()), MSG_NOSIGNAL);
        }
    }
    ::close(descriptor);
    return answered;
}

void SingleInstance::listen(const std::filesystem::path& path) {
    // Under the lock no instance of ours answered, so whatever holds the name is a socket left by
    // an instance that died, or one we do not trust: it goes, and this one takes the name.
    ::unlink(path.c_str());
    const SocketAddress address(path);
    const int descriptor =
        address.valid() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (descriptor < 0 || ::bind(descriptor, address.get(), address.size()) != 0 ||
        ::listen(descriptor, SOMAXCONN) != 0) {
        const int error = address.valid() ? errno : address.error();
        qWarning().noquote() << "Tidewell: could not listen on" << path.c_str() << "-"
                             << std::strerror(error);
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return;
    }
    server_ = descriptor;
    listening_ = path;
    serverNotifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(serverNotifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
}

void SingleInstance::acceptPeers() {
    for (;;) {
        const int descriptor = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The connection stays queued, so the listener would be called again at once
                // for as long as the shortage lasts: it rests, and then tries again.
                pauseAccepting();
            }
            return;
        }
        if (peerUser(descriptor) != ::getuid()) {
            ::close(descriptor);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->descriptor = descriptor;
        peer->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(peer->notifier, &QSocketNotifier::activated, this,
                [this, peer = peer.get()] { readPeer(*peer); });
        peers_.push_back(std::move(peer));
    }
}

void SingleInstance::pauseAccepting() {
    serverNotifier_->setEnabled(false);
    QTimer::singleShot(acceptPauseMilliseconds, this, [this] {
        if (serverNotifier_ != nullptr) { // not closed meanwhile
            serverNotifier_->setEnabled(true);
        }
    });
}

void SingleInstance::readPeer(Peer& peer) {
    for (;;) {
        char buffer[64];
        const ssize_t count = ::read(peer.descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count <= 0) {
            dropPeer(peer); // hung up, or failed, before a whole line
            return;
        }
        peer.received.append(buffer, count);
        // Only the one fixed request, as the first line, counts; anything else ends the
        // conversation.
        const qsizetype lineEnd = peer.received.indexOf('\n');
        if (lineEnd >= 0) {
            const bool activates = peer.received.first(lineEnd + 1) == activateRequest;
            dropPeer(peer);
            if (activates) {
                emit activationRequested();
            }
            return;
        }
        if (peer.received.size() > activateRequest.size()) {
            dropPeer(peer);
            return;
        }
    }
}

// The peer's notifier is the one that called: it goes once the event loop is back.
void SingleInstance::dropPeer(Peer& peer) {
    peer.notifier->setEnabled(false);
    peer.notifier->deleteLater();
    ::close(peer.descriptor);
    std::erase_if(peers_, [&peer](const auto& held) { return held.get() == &peer; });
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
    // An instance that answers needs no lock to be asked: this spares the wait for one when a
    // launch stuck before it answers holds it.
    if (askRunningInstance(path, true, false)) {
        return false;
    }
    claimLock_ = takeClaimLock(folder / (identifier_.toStdString() + ".lock"), claimWait_);
    if (askRunningInstance(path, true, true)) {
        releaseClaim();
        return false;
    }
    claimed_ = path;
    return true;
}

void SingleInstance::startAnswering() {
    if (claimed_.empty() || server_ >= 0) {
        return;
    }
    // Under the lock nobody answers here; without it (it was held too long), a launch that ran
    // meanwhile may, and it keeps the name.
    if (askRunningInstance(claimed_, false, false)) {
        qWarning().noquote() << "Tidewell: another instance answers on" << claimed_.c_str()
                             << "- this one does not take its place";
    } else {
        listen(claimed_);
    }
    releaseClaim();
}

void SingleInstance::releaseClaim() {
    if (claimLock_ >= 0) {
        ::close(claimLock_); // also lets the lock go
        claimLock_ = -1;
    }
}

void SingleInstance::close() {
    releaseClaim();
    claimed_.clear();
    while (!peers_.empty()) {
        dropPeer(*peers_.back());
    }
    if (server_ >= 0) {
        serverNotifier_->setEnabled(false);
        serverNotifier_->deleteLater();
        serverNotifier_ = nullptr;
        ::close(server_);
        server_ = -1;
        ::unlink(listening_.c_str()); // the socket file it made
    }
}

} // namespace tidewell
