#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tidewell {

// One running instance per bundle identifier: the first instance listens on a local socket
// named after the identifier; a later one finds it there, asks it to come forward and quits.
// It runs before the model exists, so an instance that quits never starts the runtime.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `identifier` empty: no check is made and every instance runs.
    explicit SingleInstance(QString identifier, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run: no other instance answered, and this one now
    // listens. False when another instance answered and was asked to come forward.
    bool claim();

    // The socket name for an identifier: per user, so that two users each run their own.
    static QString serverName(const QString& identifier);

signals:
    // A later launch asked this instance to bring its window forward.
    void activationRequested();

private:
    bool askRunningInstance();

    QString identifier_;
    QLocalServer* server_ = nullptr;
};

} // namespace tidewell
