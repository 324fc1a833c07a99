#pragma once
// One running program per user: the first start listens on a local (Unix)
// socket in the temporary folder, named after the user; a later start hands
// its command line over and ends.
// The socket is the user's own, and a connection from another user's
// process is refused whatever the socket's permissions; a later start
// likewise hands nothing to a socket another user listens on (a path taken
// in a shared temporary folder): it runs on its own instead.
// User-interface thread only.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace plat {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` identifies the program ("LBKIVClass"); the user's id is added.
    explicit SingleInstance(const std::string& name);
    ~SingleInstance() override;

    // True when no other instance runs: this one now listens (or runs on
    // its own beside another user's socket). False when another instance
    // answered and took `arguments`.
    bool Claim(const std::vector<std::string>& arguments);
    // Hands `arguments` to a running instance without ever becoming one;
    // false when none runs.
    bool HandOver(const std::vector<std::string>& arguments);
    // Called on the first instance with the arguments of every later start,
    // from the event loop once the socket's own handler has returned.
    void SetHandler(std::function<void(const std::vector<std::string>&)> handler) {
        handler_ = std::move(handler);
    }
    const std::string& ServerName() const { return serverName_; }
    // The user whose processes are talked to either way: this process's own
    // unless set (a test stands in for another user with it).
    void SetTrustedUser(unsigned uid) { trustedUser_ = uid; }

private:
    enum class Handover { nobody, taken, unanswered, foreign };
    struct Connection;
    Handover SendTo(const std::vector<std::string>& arguments);
    void OnConnection();
    void OnReadable(Connection* connection);
    std::string serverName_;
    std::string socketPath_;
    unsigned trustedUser_;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const std::vector<std::string>&)> handler_;
};

}  // namespace plat
