#pragma once
// Buttons that repeat while they are held: the array window's seek buttons
// and the time-code bar's wind buttons. A hold sends the start message once,
// the repeat message at once and then every kRepeatIntervalMs while the
// button stays down, and the end message once when it comes up. The repeats
// run on a window timer of the user-interface thread, so each message is
// handled before the next is sent and nothing floods the event loop.
// User-interface thread only.
#include <QAbstractButton>
#include <QObject>
#include <memory>

#include "lists/ColorButton.h"
#include "platform/core/Types.h"

// Receives the messages of a repeating button.
class CRepeatTarget {
public:
    virtual ~CRepeatTarget() = default;
    virtual plat::LRESULT OnRepeatMessage(plat::UINT message) = 0;
};

// Drives the repeats of one button. Messages that are 0 are not sent.
class CButtonRepeater : public QObject {
    Q_OBJECT
public:
    static constexpr plat::UINT kRepeatIntervalMs = 100;

    explicit CButtonRepeater(QAbstractButton* button);
    ~CButtonRepeater() override;

    CRepeatTarget* m_pTarget = nullptr;
    plat::UINT m_nRepeatMessage = 0;
    plat::UINT m_nStartMessage = 0;
    plat::UINT m_nEndMessage = 0;

    bool IsHolding() const { return m_bHolding; }
    // What a timer tick does: one repeat while the button is still down.
    void Tick();

private:
    void Begin();
    void End();
    void Send(plat::UINT message);

    class TimerWindow;
    QAbstractButton* m_pButton;
    std::unique_ptr<TimerWindow> m_timer;
    bool m_bHolding = false;
};

// A colour button that repeats while held.
class CRepeatButton : public CColorButton {
    Q_OBJECT
public:
    explicit CRepeatButton(QWidget* parent = nullptr);
    CButtonRepeater m_repeater;
};
