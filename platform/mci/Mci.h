#pragma once
// The media control interface: command strings (MciCommand.h lists the
// commands) that open media by type and alias and drive their transport.
//
// Completion notices. A command with "notify" posts MM_MCINOTIFY to the
// window given with it (wParam the notice, lParam the device id). Commands
// that finish at once post MCI_NOTIFY_SUCCESSFUL at once. A play posts it
// only when it reaches its end by itself; until then its notice is pending:
// a stop, a seek or a close aborts it (MCI_NOTIFY_ABORTED); another play
// replaces it (MCI_NOTIFY_SUPERSEDED; the new play's own notice, when it asks
// for one, is pending from then on); a device that fails under it ends it with
// MCI_NOTIFY_FAILURE. A pause holds it: after a resume the play goes on to the
// same end and notifies then; a resume with "notify" replaces it with its own.
// A command that fails posts nothing.
//
// Ends are found by a 10 ms window timer of the interpreter's own, against
// the program clock (GetClock), so tests step them with the manual clock.
//
// Threading: SendString and CloseAll on the user-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/mci/MciCommand.h"
#include "platform/mci/MciErrors.h"

namespace plat::mci {

constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
constexpr WPARAM MCI_NOTIFY_FAILURE = 8;

// Runs one command string. `answer` (may be null) gets the reply of a status
// query and is emptied otherwise; `notify` is the window of "notify" (0:
// none). 0 on success, else the error code (GetErrorString gives its text);
// a refused command changes nothing.
MCIERROR SendString(const std::string& command, std::string* answer, HWND notify);

// Closes every open device (their pending notices are aborted); for the end
// of the program and between tests.
void CloseAll();
// How many devices are open, and their names (lower case), in opening order.
int GetOpenCount();
std::vector<std::string> GetOpenDevices();

// For tests, which step time by hand: every open device's own threads have
// done what they were given (a disc's reader).
void WaitIdle();

// Every command string with its result, as it is run: for the trace.
void SetTrace(std::function<void(const std::string& command, MCIERROR result)> trace);

}  // namespace plat::mci
