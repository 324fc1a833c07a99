/*
 * Turns a button's pressed and released signals into start, repeat and end messages for a target.
 * Begin sends the first messages and starts the timer, whose window forwards WM_TIMER to Tick, and
 * Tick either repeats or calls End. m_bHolding spans Begin to End and keeps a hold from being
 * started or ended twice.
 */
#include "lists/RepeatButton.h"

#include "platform/core/Window.h"

class CButtonRepeater::TimerWindow : public plat::Window {
public:
    explicit TimerWindow(CButtonRepeater* owner) : m_owner(owner) { Create("ButtonRepeat", nullptr, 0); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (msg == plat::WM_TIMER) {
            m_owner->Tick();
            return 0;
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    CButtonRepeater* m_owner;
};

namespace {
constexpr plat::UINT_PTR kRepeatTimer = 1;
}

CButtonRepeater::CButtonRepeater(QAbstractButton* button)
    : QObject(button), m_pButton(button), m_timer(std::make_unique<TimerWindow>(this)) {
    connect(button, &QAbstractButton::pressed, this, &CButtonRepeater::Begin);
    connect(button, &QAbstractButton::released, this, &CButtonRepeater::End);
}

CButtonRepeater::~CButtonRepeater() {
    m_timer->KillTimer(kRepeatTimer);
}

void CButtonRepeater::Send(plat::UINT message) {
    if (message != 0 && m_pTarget != nullptr) m_pTarget->OnRepeatMessage(message);
}

void CButtonRepeater::Begin() {
    if (m_bHolding) return;
    m_bHolding = true;
    Send(m_nStartMessage);
    Send(m_nRepeatMessage);
    m_timer->SetTimer(kRepeatTimer, kRepeatIntervalMs);
}

void CButtonRepeater::Tick() {
    // A release the button never reported (it was hidden or disabled while
    // held) still ends the hold.
    if (!m_pButton->isDown() || !m_pButton->isEnabled() || !m_pButton->isVisible()) {
        End();
        return;
    }
    Send(m_nRepeatMessage);
}

void CButtonRepeater::End() {
    if (!m_bHolding) return;
    // Cleared before the send, so a handler that asks IsHolding sees the hold as over.
    m_bHolding = false;
    m_timer->KillTimer(kRepeatTimer);
    Send(m_nEndMessage);
}

// The repeater is both a member and a QObject child of the button; as a member it is destroyed
// first and leaves the child list, so it is not deleted twice.
CRepeatButton::CRepeatButton(QWidget* parent) : CColorButton(parent), m_repeater(this) {}
