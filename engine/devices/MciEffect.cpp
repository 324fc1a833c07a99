#include "engine/devices/MciEffect.h"

#include <cstdlib>
#include <vector>

#include "engine/core/EffectFactory.h"
#include "platform/core/Log.h"
#include "platform/mci/Mci.h"

KIV_REGISTER_EFFECT(EFFECT_MCI, CMCIEffect)

namespace {

// Each line of a script as the interpreter would get it (handle 0).
std::vector<std::string> ScriptLines(const std::string& script) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (size_t cr = line.find('\r'); cr != std::string::npos) line.erase(cr);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

CMCIEffect::CMCIEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {
    m_nType = EFFECT_MCI;
    m_strTypeName = "MCI";
    m_strDescription = "MCI Command";
    CreateNotifyWnd();
}

CMCIEffect::CMCIEffect(const CMCIEffect& source)
    : CEffect(source),
      m_strDeviceType(source.m_strDeviceType),
      m_strCloseScript(source.m_strCloseScript),
      m_strCueScript(source.m_strCueScript),
      m_strPauseScript(source.m_strPauseScript),
      m_strPlayScript(source.m_strPlayScript),
      m_strResumeScript(source.m_strResumeScript),
      m_strStopScript(source.m_strStopScript),
      m_bScript(source.m_bScript) {
    CreateNotifyWnd();
}

CMCIEffect::~CMCIEffect() {
    if (m_pNotifyWnd) m_pNotifyWnd->DestroyWindow();
}

void CMCIEffect::CreateNotifyWnd() {
    m_pNotifyWnd = std::make_unique<CMCINotifyWnd>(this);
    m_pNotifyWnd->Create("MCINotify", nullptr, 0);
}

plat::HWND CMCIEffect::NotifyHandle() const {
    return m_pNotifyWnd ? m_pNotifyWnd->GetSafeHwnd() : 0;
}

std::unique_ptr<CEffect> CMCIEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CMCIEffect(*this));
}

int CMCIEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CMCIEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        ar << plat::LONG(m_bScript);
        ar << m_strDeviceType << m_strCloseScript << m_strCueScript << m_strPauseScript
           << m_strPlayScript << m_strResumeScript << m_strStopScript;
        return;
    }
    plat::LONG flag = 0;
    ar >> flag;
    ar >> m_strDeviceType >> m_strCloseScript >> m_strCueScript >> m_strPauseScript >>
        m_strPlayScript >> m_strResumeScript >> m_strStopScript;
    m_bScript = 1;  // whatever was stored
}

int CMCIEffect::Run(const std::string& script, long handle, const char* which, bool report) {
    if (m_device.RunScript(script, NotifyHandle(), handle)) return 1;
    if (!report) return 0;
    plat::log::Warn(std::string("MCI cue ") + (m_strCueNumber.empty() ? "" : m_strCueNumber + " ") +
                    which + " script: " + GetMCIErrorText(m_device));
    return 0;
}

int CMCIEffect::Cue() {
    const int state = m_nState;
    if (state == STATE_CUED || state == STATE_PAUSED || state == STATE_PLAYING) return 1;
    int result = 0;
    if (state == STATE_IDLE && Run(m_strCueScript, 0, "cue")) {
        int length = 0;
        bool readable = true;
        // Without an alias there is nothing to ask (an empty script sends nothing).
        if (!m_device.m_strAlias.empty()) {
            m_device.SetTimeFormatMS();
            m_device.m_nLastError = 0;
            length = std::atoi(m_device.GetLength().c_str());
            // A device reads its file after the open: one that cannot be read
            // fails the cue here, as a failed open would.
            readable = m_device.m_nLastError != plat::mci::MCIERR_INVALID_FILE;
        }
        if (readable) {
            m_nLength = length;
            result = CEffect::Cue();
        } else {
            plat::log::Warn(std::string("MCI cue ") +
                            (m_strCueNumber.empty() ? "" : m_strCueNumber + " ") +
                            "cue script: " + GetMCIErrorText(m_device));
            // What the script opened is let go, keeping the reason.
            const plat::DWORD why = m_device.m_nLastError;
            Run(m_strCloseScript, 0, "close", false);
            m_device.m_nLastError = why;
        }
    }
    m_bError = result == 1 ? 0 : 1;
    return result;
}

int CMCIEffect::Play(int mode) {
    int result = 0;
    const int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING) {
        if (Run(m_strPlayScript, long(NotifyHandle()), "play")) result = CEffect::Play(mode);
    } else if (state == STATE_PAUSED) {
        if (Run(m_strResumeScript, 0, "resume")) result = CEffect::Play(mode);
    }
    m_bError = result == 1 ? 0 : 1;
    return result;
}

int CMCIEffect::Pause() {
    int result = 0;
    if (m_nState == STATE_PLAYING && Run(m_strPauseScript, 0, "pause")) result = CEffect::Pause();
    m_bError = result == 1 ? 0 : 1;
    return result;
}

int CMCIEffect::Stop() {
    const int state = m_nState;
    if (state == STATE_PLAYING || state == STATE_PAUSED) {
        if (Run(m_strStopScript, 0, "stop")) CEffect::Stop();
        // A stopped cue ends as stopped: it must not start its autofollow.
        Release(RELEASE_STOPPED);
    }
    return 1;
}

int CMCIEffect::Seek(int /*mode*/, int /*value*/) {
    return 0;
}

int CMCIEffect::Release(int reason) {
    const int state = m_nState;
    if (state == STATE_PLAYING || state == STATE_PAUSED) Run(m_strStopScript, 0, "stop");
    // A close that finds nothing open (a cue that never cued) is no news.
    Run(m_strCloseScript, 0, "close", false);
    return CEffect::Release(reason);
}

int CMCIEffect::IntegrityCheck() {
    for (const std::string* script : {&m_strCueScript, &m_strPlayScript, &m_strPauseScript,
                                      &m_strResumeScript, &m_strStopScript, &m_strCloseScript}) {
        // Checked as sent: the handle placeholder filled in with a number.
        for (std::string line : ScriptLines(*script)) {
            std::string upper = line;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (size_t at = upper.find("HANDLE %D"); at != std::string::npos)
                line.replace(at + 7, 2, "0");
            plat::mci::Request request;
            if (plat::mci::MCIERROR rc = plat::mci::ParseRequest(line, request)) {
                m_device.m_nLastError = rc;
                m_bError = 1;
                return 0;
            }
        }
    }
    return 1;
}

void CMCIEffect::CopyScripts(const CMCIEffect& other) {
    m_strCloseScript = other.m_strCloseScript;
    m_strCueScript = other.m_strCueScript;
    m_strPauseScript = other.m_strPauseScript;
    m_strPlayScript = other.m_strPlayScript;
    m_strResumeScript = other.m_strResumeScript;
    m_strStopScript = other.m_strStopScript;
}

std::string CMCIEffect::TestScript(const std::string& script) {
    const std::vector<std::string> before = plat::mci::GetOpenDevices();
    CMCIDevice device;
    int ok = device.RunScript(script, 0, 0);
    // A test leaves nothing open behind it: a file or a drive held open would
    // refuse the cue that opens it next. A device that reads its file after
    // the open is asked for its length first, so a file it cannot read is
    // reported as the cue would report it.
    for (const std::string& name : plat::mci::GetOpenDevices()) {
        bool wasOpen = false;
        for (const std::string& b : before) wasOpen = wasOpen || b == name;
        if (wasOpen) continue;
        if (ok) {
            const plat::mci::MCIERROR rc =
                plat::mci::SendString("status \"" + name + "\" length", nullptr, 0);
            if (rc == plat::mci::MCIERR_INVALID_FILE) {
                device.m_nLastError = rc;
                ok = 0;
            }
        }
        plat::mci::SendString("close \"" + name + "\"", nullptr, 0);
    }
    return ok ? "MCI Reported no error." : GetMCIErrorText(device);
}
