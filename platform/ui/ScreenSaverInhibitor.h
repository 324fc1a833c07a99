#pragma once
// Keeps the desktop's screen saver and screen blanking off while it holds an
// inhibition: the freedesktop ScreenSaver service's Inhibit and UnInhibit
// calls on the session bus. The calls are asynchronous, so a slow or absent
// service never holds up the program; a desktop without the service only
// leaves a line in the log. The inhibition also ends when the program's bus
// connection closes.
//
// Threading: user-interface thread only.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>

namespace plat {

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    // On the session bus, or on `bus` (tests use a private one).
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ScreenSaverInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Asks for the inhibition (again only after it was released).
    void Inhibit(const QString& application, const QString& reason);
    // Releases it, also one still being asked for.
    void Release();
    // Inhibit or Release as `on` says.
    void Set(bool on, const QString& application, const QString& reason);

    // Whether the program wants the screen kept on, and whether the service
    // granted it (the cookie it answered with, 0 for none).
    bool IsWanted() const { return wanted_; }
    bool IsHeld() const { return cookie_ != 0; }
    uint32_t GetCookie() const { return cookie_; }

signals:
    // The service answered an Inhibit: granted or refused (no service).
    void Answered(bool granted);

private:
    void SendUnInhibit(uint32_t cookie);

    QDBusConnection bus_;
    bool wanted_ = false;
    bool pending_ = false;
    uint32_t cookie_ = 0;
};

}  // namespace plat
