#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDataStream>
#include <QtEndian>
#include <QDir>
#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Log.h"

namespace plat {

namespace {

constexpr int kTimeoutMs = 2000;
// More than any command line; a peer that sends more is cut off.
constexpr qsizetype kMaxMessageBytes = 1 << 20;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

bool AddressOf(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when `fd` is ready for `events` (or at its end) before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Held by a start from its look for a running program to its listening (or
// handing over), so that two starts at once never both listen. An advisory
// lock on a file beside the socket: nothing is written, so nothing waits
// for the disk, and the system drops it with a start that dies holding it.
// A start that cannot take it in time (or at all: a file of another user
// on the path) goes on without it.
class StartLock {
public:
    StartLock(const std::string& path, Clock::time_point deadline)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Closing the file lets the lock go.
    ~StartLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_;
};

}  // namespace

// One later start's connection, until its message is whole.
struct SingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray received;
    ~Connection() {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

// The same place a local server of the toolkit takes for a plain name.
SingleInstance::SingleInstance(const std::string& name)
    : serverName_(name + "-" + std::to_string(::getuid())),
      socketPath_((QDir::tempPath() + "/").toStdString() + serverName_),
      trustedUser_(::getuid()) {}

SingleInstance::~SingleInstance() {
    connections_.clear();
    listener_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
}

SingleInstance::Handover SingleInstance::SendTo(const std::vector<std::string>& arguments) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    sockaddr_un address;
    if (!AddressOf(socketPath_, address)) return Handover::nobody;
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Get() < 0) return Handover::nobody;
    // A listener whose queue is full is tried again until the time is up.
    while (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN || MsLeft(deadline) == 0) return Handover::nobody;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The command line goes to the user's own program only: the credentials
    // are those of the process that listens on the path.
    struct ucred listener {};
    socklen_t size = sizeof listener;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &listener, &size) != 0 ||
        listener.uid != trustedUser_)
        return Handover::foreign;
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    out << list;
    for (qsizetype sent = 0; sent < block.size();) {
        const ssize_t n = ::send(socket.Get(), block.constData() + sent, size_t(block.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && WaitFor(socket.Get(), POLLOUT, deadline)) {
            continue;
        } else {
            break;  // still connected to a program: it may answer all the same
        }
    }
    // The first instance answers once it has the whole message.
    char answer = 0;
    const bool answered =
        WaitFor(socket.Get(), POLLIN, deadline) && ::recv(socket.Get(), &answer, 1, 0) == 1;
    return answered ? Handover::taken : Handover::unanswered;
}

bool SingleInstance::HandOver(const std::vector<std::string>& arguments) {
    const Handover handover = SendTo(arguments);
    return handover != Handover::nobody && handover != Handover::foreign;
}

bool SingleInstance::Claim(const std::vector<std::string>& arguments) {
    // Two starts at once: the second waits until the first listens (or has
    // handed over), so neither removes the other's socket.
    const StartLock lock(socketPath_ + ".lock",
                         Clock::now() + std::chrono::milliseconds(kTimeoutMs * 2));
    // A program that accepts the connection runs, even when it is too busy
    // to answer in time: its socket must not be taken from it.
    const Handover handover = SendTo(arguments);
    if (handover == Handover::foreign) {
        // Its socket cannot be taken from it, nor anything handed to it.
        plat::log::Warn("Another user's process listens on " + socketPath_ +
                        ": this program runs on its own, and later starts open their files in "
                        "programs of their own.");
        return true;
    }
    if (handover != Handover::nobody) return false;
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && AddressOf(socketPath_, address)) {
        // A socket left by a program that did not end properly answers nobody.
        ::unlink(socketPath_.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::chmod(socketPath_.c_str(), S_IRWXU) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            listenFd_ = fd;
            listener_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(listener_.get(), &QSocketNotifier::activated, this, [this] { OnConnection(); });
            return true;
        }
    }
    if (fd >= 0) ::close(fd);
    // Another start won the race between our check and our listen.
    const Handover late = SendTo(arguments);
    return late == Handover::nobody || late == Handover::foreign;
}

void SingleInstance::OnConnection() {
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting
        }
        // Only this user's processes may hand anything over.
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != trustedUser_) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* c = connection.get();
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, c] { OnReadable(c); });
        connections_.push_back(std::move(connection));
    }
}

void SingleInstance::OnReadable(Connection* connection) {
    bool ended = false;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection->received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // The list's count comes first, and each string takes at least four
    // bytes: a count the message cannot hold is refused before the stream
    // would make room for it.
    const QByteArray& received = connection->received;
    const bool countFits = received.size() < 4 ||
                           qFromBigEndian<quint32>(received.constData()) <= kMaxMessageBytes / 4;
    QDataStream in(received);
    QStringList list;
    bool whole = false;
    if (countFits) {
        in.startTransaction();
        in >> list;
        whole = in.commitTransaction();
    }
    if (countFits && !whole && !ended && in.status() == QDataStream::ReadPastEnd &&
        received.size() <= kMaxMessageBytes)
        return;  // not all there yet
    if (whole) {
        const char answer = '1';
        [[maybe_unused]] const ssize_t sent = ::send(connection->fd, &answer, 1, MSG_NOSIGNAL);
        std::vector<std::string> arguments;
        for (const QString& a : list) arguments.push_back(a.toStdString());
        // Never inside this handler: what the arguments open may ask the
        // operator in a loop of its own.
        QMetaObject::invokeMethod(
            this,
            [this, arguments = std::move(arguments)] {
                if (handler_) handler_(arguments);
            },
            Qt::QueuedConnection);
    }
    // Answered, ended or unreadable: the connection is done with. Not from
    // inside its own notifier's signal: later.
    connection->notifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this, connection] {
            std::erase_if(connections_,
                          [connection](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
        },
        Qt::QueuedConnection);
}

}  // namespace plat
