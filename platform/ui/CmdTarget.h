#pragma once
// Command ids and their routing. A menu item, tool-bar button, accelerator or
// status pane carries a command id; the command goes to the first target of
// the route that has a handler for it (view, document, child frame, main
// frame, application), and before a menu opens or at idle the same route is
// asked to update each item (enable, check, text). User-interface thread only.
#include <functional>
#include <map>
#include <string>

#include "platform/core/Types.h"

namespace plat {

// Framework command ids the documents and frames answer.
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
constexpr UINT ID_FILE_PRINT = 0xE107;
constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr UINT ID_FILE_SEND_MAIL = 0xE10C;
constexpr UINT ID_FILE_MRU_FIRST = 0xE110;
constexpr UINT ID_FILE_MRU_LAST = 0xE11F;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_SEPARATOR = 0;
// Status-bar pane and control-bar ids.
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// The kinds of request a target is asked to handle.
// CN_QUERY asks whether a command handler exists along the route, without running it.
enum CmdCode : int { CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1, CN_QUERY = -2 };

class CmdTarget;

// The update request of one item. A handler calls Enable, SetCheck, SetRadio
// or SetText; the item keeps what the handler did not set.
class CmdUI {
public:
    virtual ~CmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;  // position of the item in its menu, bar or pane list

    virtual void Enable(bool on = true);
    virtual void SetCheck(int check = 1);  // 0 off, 1 on, 2 indeterminate
    virtual void SetRadio(bool on = true);
    virtual void SetText(const std::string& text);
    // Lets the request go on to later targets of the route after this one.
    void ContinueRouting() { m_bContinueRouting = true; }

    // Asks the route starting at `target`; when nobody handles the item and
    // `disableIfNoHandler` is set, the item is disabled.
    bool DoUpdate(CmdTarget* target, bool disableIfNoHandler);

    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;
    // What the handlers asked for, for items that only record it.
    bool m_bEnabled = true;
    int m_nCheck = 0;
    bool m_bTextSet = false;
    std::string m_strText;
};

// A command handler, and an update handler given the item to update.
using CommandHandler = std::function<void()>;
using UpdateHandler = std::function<void(CmdUI*)>;

class CmdTarget {
public:
    virtual ~CmdTarget() = default;

    // Handles `id` here or along the rest of this target's route. For
    // CN_COMMAND and CN_QUERY, `ui` is null; for CN_UPDATE_COMMAND_UI it is the item.
    // Returns true when a handler took it.
    virtual bool OnCmdMsg(UINT id, int code, CmdUI* ui);
    // Only this target's own table, without the route.
    bool HandleOwnCommand(UINT id, int code, CmdUI* ui);
    bool HasCommandHandler(UINT id) const;

protected:
    // Handlers for one id or an inclusive range; the range form hands the id over.
    void AddCommand(UINT id, CommandHandler handler);
    void AddCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void AddUpdate(UINT id, UpdateHandler handler);
    void AddUpdateRange(UINT first, UINT last, UpdateHandler handler);

private:
    struct Range {
        UINT last;
        std::function<void(UINT)> command;
        UpdateHandler update;
    };
    std::map<UINT, CommandHandler> commands_;
    std::map<UINT, UpdateHandler> updates_;
    std::map<UINT, Range> commandRanges_;  // by first id
    std::map<UINT, Range> updateRanges_;
};

}  // namespace plat
