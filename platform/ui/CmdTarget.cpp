/*
 * Stores the handlers of one target and finds the one for a command id. A request enters through
 * OnCmdMsg, which here looks only in the target's own tables; derived targets override it to carry
 * the request further. Single ids are looked up before ranges, so an exact entry overrides a range
 * that covers it. CmdUI::DoUpdate starts the update request and decides the enabled state when no
 * handler took it.
 */
#include "platform/ui/CmdTarget.h"

namespace plat {

void CmdUI::Enable(bool on) {
    m_bEnabled = on;
    m_bEnableChanged = true;
}

void CmdUI::SetCheck(int check) { m_nCheck = check; }

void CmdUI::SetRadio(bool on) { SetCheck(on ? 1 : 0); }

void CmdUI::SetText(const std::string& text) {
    m_strText = text;
    m_bTextSet = true;
}

bool CmdUI::DoUpdate(CmdTarget* target, bool disableIfNoHandler) {
    // Both flags are reset for this round. If a handler calls Enable and then lets the route
    // continue, m_bEnableChanged keeps the fallback below from overwriting its choice.
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    bool handled = target != nullptr && target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // An item with a command handler but no update handler stays enabled.
        Enable(target != nullptr && target->OnCmdMsg(m_nID, CN_QUERY, nullptr));
    }
    return handled;
}

bool CmdTarget::OnCmdMsg(UINT id, int code, CmdUI* ui) { return HandleOwnCommand(id, code, ui); }

bool CmdTarget::HandleOwnCommand(UINT id, int code, CmdUI* ui) {
    if (code == CN_QUERY) return HasCommandHandler(id);
    if (code == CN_COMMAND) {
        if (auto it = commands_.find(id); it != commands_.end()) {
            it->second();
            return true;
        }
        // upper_bound finds the first range starting after id, so the one before it is the only
        // candidate. With a range 100 to 109, id 105 steps back to it and matches, while 110 fails
        // the test against last.
        auto r = commandRanges_.upper_bound(id);
        if (r != commandRanges_.begin() && id <= (--r)->second.last) {
            r->second.command(id);
            return true;
        }
        return false;
    }
    if (code != CN_UPDATE_COMMAND_UI || ui == nullptr) return false;
    UpdateHandler* handler = nullptr;
    if (auto it = updates_.find(id); it != updates_.end()) {
        handler = &it->second;
    } else {
        auto r = updateRanges_.upper_bound(id);
        if (r != updateRanges_.begin() && id <= (--r)->second.last) handler = &r->second.update;
    }
    if (handler == nullptr) return false;
    ui->m_bContinueRouting = false;
    (*handler)(ui);
    // A handler that asks for more lets the route go on as if unhandled.
    return !ui->m_bContinueRouting;
}

bool CmdTarget::HasCommandHandler(UINT id) const {
    if (commands_.count(id) != 0) return true;
    auto r = commandRanges_.upper_bound(id);
    return r != commandRanges_.begin() && id <= (--r)->second.last;
}

void CmdTarget::AddCommand(UINT id, CommandHandler handler) { commands_[id] = std::move(handler); }

void CmdTarget::AddCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    // Keyed by first id, so a second range with the same start replaces the first. Ranges should
    // not overlap, because a lookup tries only the nearest start at or below the id.
    commandRanges_[first] = Range{last, std::move(handler), {}};
}

void CmdTarget::AddUpdate(UINT id, UpdateHandler handler) { updates_[id] = std::move(handler); }

void CmdTarget::AddUpdateRange(UINT first, UINT last, UpdateHandler handler) {
    updateRanges_[first] = Range{last, {}, std::move(handler)};
}

}  // namespace plat
