/*
 * Asks the desktop over D-Bus to keep the screen saver off and gives the grant back later. wanted_
 * is what the caller last asked for, pending_ marks a call under way and cookie_ the grant now
 * held; the answer handler reconciles them when the reply arrives through the event loop.
 */
#include "platform/ui/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/core/Log.h"

namespace plat {

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : ScreenSaverInhibitor(QDBusConnection::sessionBus(), parent) {}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    if (cookie_ != 0) SendUnInhibit(cookie_);
}

void ScreenSaverInhibitor::Set(bool on, const QString& application, const QString& reason) {
    if (on)
        Inhibit(application, reason);
    else
        Release();
}

void ScreenSaverInhibitor::Inhibit(const QString& application, const QString& reason) {
    wanted_ = true;
    // wanted_ is already set here, so Inhibit, Release, Inhibit during one call sends nothing new
    // and keeps the grant when it comes.
    if (cookie_ != 0 || pending_) return;
    if (!bus_.isConnected()) {
        log::Warn("screen saver: no session bus; the screen saver is not kept off");
        emit Answered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << application << reason;
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        pending_ = false;
        QDBusPendingReply<uint32_t> reply = *w;
        if (reply.isError()) {
            log::Warn(("screen saver: " + reply.error().message()).toStdString());
            emit Answered(false);
            return;
        }
        // cookie_ stays 0 on this path, so IsHeld is false although Answered reports a grant.
        if (!wanted_) {
            // Released while the answer was on its way.
            SendUnInhibit(reply.value());
            emit Answered(true);
            return;
        }
        cookie_ = reply.value();
        emit Answered(true);
    });
}

void ScreenSaverInhibitor::Release() {
    wanted_ = false;
    if (cookie_ == 0) return;
    SendUnInhibit(cookie_);
    cookie_ = 0;
}

void ScreenSaverInhibitor::SendUnInhibit(uint32_t cookie) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    call << cookie;
    // NoBlock sends without waiting for a reply, so the destructor does not stall on a slow
    // service.
    bus_.call(call, QDBus::NoBlock);
}

}  // namespace plat
