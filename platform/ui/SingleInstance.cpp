#include "platform/ui/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace plat {

namespace {
constexpr int kTimeoutMs = 2000;
}

SingleInstance::SingleInstance(const std::string& name)
    : serverName_(name + "-" + std::to_string(::getuid())) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Handover SingleInstance::SendTo(const std::vector<std::string>& arguments) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName_));
    if (!socket.waitForConnected(kTimeoutMs)) return Handover::nobody;
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    out << list;
    socket.write(block);
    socket.waitForBytesWritten(kTimeoutMs);
    // The first instance answers once it has the whole message.
    bool answered = socket.waitForReadyRead(kTimeoutMs);
    socket.disconnectFromServer();
    return answered ? Handover::taken : Handover::unanswered;
}

bool SingleInstance::HandOver(const std::vector<std::string>& arguments) {
    return SendTo(arguments) != Handover::nobody;
}

bool SingleInstance::Claim(const std::vector<std::string>& arguments) {
    // Two starts at once: the second waits until the first listens (or has
    // handed over), so neither removes the other's socket.
    QLockFile lock(QDir::tempPath() + "/" + QString::fromStdString(serverName_) + ".lock");
    lock.tryLock(kTimeoutMs * 2);
    // A program that accepts the connection runs, even when it is too busy
    // to answer in time: its socket must not be taken from it.
    if (SendTo(arguments) != Handover::nobody) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that did not end properly answers nobody.
    QLocalServer::removeServer(QString::fromStdString(serverName_));
    if (!server_->listen(QString::fromStdString(serverName_))) {
        // Another start won the race between our check and our listen.
        if (SendTo(arguments) != Handover::nobody) return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { OnConnection(); });
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Only this user's processes may hand anything over.
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QStringList list;
            in >> list;
            if (!in.commitTransaction()) return;  // not all there yet
            socket->write("1");
            socket->flush();
            std::vector<std::string> arguments;
            for (const QString& a : list) arguments.push_back(a.toStdString());
            // Never inside this handler: what the arguments open may ask the
            // operator in a loop of its own, in which the socket goes away.
            QMetaObject::invokeMethod(
                this,
                [this, arguments = std::move(arguments)] {
                    if (handler_) handler_(arguments);
                },
                Qt::QueuedConnection);
        });
    }
}

}  // namespace plat
