#pragma once
// The splash window shown while the main frame is created. It hides itself
// after 2750 ms or at the first key press or mouse button press anywhere in
// the program, which it swallows. At most one exists; g_pSplashWnd points to
// it while it does. User-interface thread only.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/Dib.h"
#include "platform/core/Types.h"

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // The splash picture's bitmap resource.
    static constexpr plat::UINT IDB_SPLASH = 1400;
    static constexpr int kTimerId = 1;
    static constexpr int kTimeoutMs = 2750;

    ~CSplashWnd() override;

    // Set once at start-up from the command line's splash flag; off until then.
    static void EnableSplashScreen(bool enable = true);
    static bool IsSplashScreenEnabled();
    // Shows the splash over `parent` (on the screen when `parent` is null or
    // hidden); nothing when disabled, when one is showing or when the picture
    // does not load.
    static void ShowSplashScreen(QWidget* parent);
    // Begins reading the picture on a thread of its own, for the splash
    // shown later in the start; nothing when disabled. The splash takes the
    // picture from there (waiting for it if need be) or reads it itself.
    static void ReadPictureAhead();
    // True when `event` is consumed: while a splash exists, a key press or a
    // left, right or middle button press hides it and goes no further.
    static bool PreTranslateAppMessage(QEvent* event);

    // Hides and destroys the splash (the object goes at the next loop turn),
    // then repaints the main window.
    void HideSplashScreen();
    // The timer's handler: stops the timer and hides the splash.
    void OnTimer();
    const QTimer& GetTimer() const { return m_timer; }
    const CDib& GetBitmap() const { return m_bitmap; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CSplashWnd() = default;
    bool Create(QWidget* parent);
    void CenterWindow();

    CDib m_bitmap;
    QTimer m_timer;
    int m_nTimer = 0;
    QPointer<QWidget> m_owner;
};

// The splash window while one exists, else null.
extern CSplashWnd* g_pSplashWnd;
