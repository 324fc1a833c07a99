#pragma once
// The text of a failed show-integrity check: which list failed, the rows
// that cannot play (the ones the views mark with black Xs), by cue number
// and description, and where the operator finds the command that locates
// missing files. User-interface thread.
#include <string>

class CEffectList;

// `cues`: a cue list (rows named by cue number, the command in the Cues
// menu); else an effects list (the Effects menu).
std::string IntegrityFailureText(const std::string& title, CEffectList* list, bool cues);
// The rows that cannot play, one a line, at most kMaxIntegrityRows and a
// line that counts the rest.
std::string IntegrityFailureRows(CEffectList* list, bool cues);
constexpr int kMaxIntegrityRows = 12;
