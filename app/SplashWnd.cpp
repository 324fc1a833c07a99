#include "app/SplashWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <future>
#include <system_error>

#include "platform/ui/App.h"
#include "platform/ui/Frame.h"

// The resources live in a static library: nothing else pulls them in.
static void InitSplashResources() {
    Q_INIT_RESOURCE(resources);
}

CSplashWnd* g_pSplashWnd = nullptr;

namespace {

bool g_bShowSplashWnd = false;
constexpr const char* kSplashBitmapPath = ":/bitmaps/splash.png";
// The picture being read ahead, taken by the splash that shows it.
std::future<QImage> g_pictureAhead;

QImage ReadPicture() {
    return QImage(QString::fromLatin1(kSplashBitmapPath));
}

bool IsSplashButton(Qt::MouseButton button) {
    return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

}  // namespace

CSplashWnd::~CSplashWnd() {
    if (g_pSplashWnd == this) g_pSplashWnd = nullptr;
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

void CSplashWnd::EnableSplashScreen(bool enable) {
    g_bShowSplashWnd = enable;
}

bool CSplashWnd::IsSplashScreenEnabled() {
    return g_bShowSplashWnd;
}

void CSplashWnd::ShowSplashScreen(QWidget* parent) {
    if (!g_bShowSplashWnd || g_pSplashWnd != nullptr) return;
    auto* splash = new CSplashWnd;
    g_pSplashWnd = splash;
    if (!splash->Create(parent)) {
        delete splash;  // clears g_pSplashWnd
        return;
    }
    splash->repaint();
}

void CSplashWnd::ReadPictureAhead() {
    if (!g_bShowSplashWnd || g_pictureAhead.valid()) return;
    InitSplashResources();
    try {
        g_pictureAhead = std::async(std::launch::async, ReadPicture);
    } catch (const std::system_error&) {
        // No thread: the splash reads it when it shows.
    }
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* event) {
    if (g_pSplashWnd == nullptr || event == nullptr) return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The key press that follows hides the splash; no shortcut may
            // take it first.
            event->accept();
            return true;
        case QEvent::KeyPress:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            if (!IsSplashButton(static_cast<QMouseEvent*>(event)->button())) return false;
            break;
        default:
            return false;
    }
    g_pSplashWnd->HideSplashScreen();
    return true;
}

bool CSplashWnd::Create(QWidget* parent) {
    InitSplashResources();
    const QImage picture = g_pictureAhead.valid() ? g_pictureAhead.get() : ReadPicture();
    if (!m_bitmap.Attach(picture)) return false;
    m_owner = parent;
    // A picture only: the keyboard stays with the windows being created.
    setParent(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.GetSize());
    CenterWindow();
    m_nTimer = kTimerId;
    m_timer.setSingleShot(true);
    m_timer.setInterval(kTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWnd::OnTimer);
    m_timer.start();
    qApp->installEventFilter(this);
    show();
    return true;
}

void CSplashWnd::CenterWindow() {
    // Over the owner when it shows, else in the middle of the screen's work area.
    QScreen* screen = m_owner != nullptr ? m_owner->screen() : QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    QPoint centre = m_owner != nullptr && m_owner->isVisible() ? m_owner->frameGeometry().center()
                                                               : area.center();
    QRect r(QPoint(0, 0), size());
    r.moveCenter(centre);
    if (!area.isEmpty()) {
        // Kept inside the work area.
        r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
        r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    }
    move(r.topLeft());
}

void CSplashWnd::HideSplashScreen() {
    m_timer.stop();
    if (qApp != nullptr) qApp->removeEventFilter(this);
    bool wasActive = isActiveWindow();
    hide();
    if (g_pSplashWnd == this) g_pSplashWnd = nullptr;
    // Later: this may be the widget whose event is being delivered.
    deleteLater();
    plat::WinApp* app = plat::GetApp();
    QWidget* main = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd : m_owner.data();
    if (main == nullptr) return;
    main->update();
    // A platform that let the splash take the keyboard gives it back.
    if (wasActive && main->isVisible()) main->activateWindow();
}

void CSplashWnd::OnTimer() {
    m_timer.stop();
    HideSplashScreen();
}

bool CSplashWnd::eventFilter(QObject*, QEvent* event) {
    return PreTranslateAppMessage(event);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_bitmap.Draw(painter);
}
