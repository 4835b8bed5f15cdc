#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr int answerMilliseconds = 2000;
const QByteArray activateRequest = QByteArrayLiteral("activate\n");

} // namespace

SingleInstance::SingleInstance(QString identifier, QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& identifier) {
    return QStringLiteral("%1.%2").arg(identifier).arg(getuid());
}

bool SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(serverName(identifier_));
    if (!socket.waitForConnected(answerMilliseconds)) {
        return false;
    }
    socket.write(activateRequest);
    socket.waitForBytesWritten(answerMilliseconds);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim() {
    if (identifier_.isEmpty()) {
        return true;
    }
    if (askRunningInstance()) {
        return false;
    }
    server_ = new QLocalServer(this);
    // Only this user may connect: another user's process cannot bring our window forward.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(identifier_);
    if (!server_->listen(name)) {
        // Nobody answered, so what holds the name is a socket left by an instance that died.
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one fixed request counts; anything else is dropped.
                if (peer->canReadLine() && peer->readLine(64) == activateRequest) {
                    emit activationRequested();
                }
            });
        }
    });
    return true;
}

} // namespace tidewell
