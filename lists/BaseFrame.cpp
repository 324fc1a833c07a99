#include "lists/BaseFrame.h"

#include "app/KIVApp.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "platform/core/Strings.h"

namespace {

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string WithoutExtension(const std::string& title) {
    size_t dot = title.rfind('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}

bool ViewsLocked() {
    CKIVApp* app = GetKIVApp();
    return app != nullptr && app->m_bViewsLocked[size_t(app->m_nDesktop & 1)];
}

}  // namespace

CBaseFrame::CBaseFrame() = default;

CBaseFrame::~CBaseFrame() = default;

bool CBaseFrame::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    if (!Create(parent)) return false;
    m_titleBar.SetKindName(kindName);
    m_titleBar.SetIndicators({ID_INDICATOR_MODIFIED});
    return true;
}

std::string CBaseFrame::BuildCaption() const {
    auto* doc = dynamic_cast<CBaseDoc*>(GetActiveDocument());
    if (doc == nullptr) return {};
    std::string kind = m_titleBar.GetKindName();
    std::string title = WithoutExtension(doc->GetTitle());
    std::string modified = doc->IsModified() ? "*" : " ";
    std::string recovered = doc->m_bRecovered ? "(Recovered)" : " ";
    std::string locked = ViewsLocked() ? ">LOCKED<" : " ";
    std::string caption;
    if (m_strListLetter.empty()) {
        caption = kind + " - " + title + modified + " " + recovered + " " + locked;
    } else {
        CEffectList* list = doc->GetList();
        std::string learning =
            list != nullptr && list->m_bLearnTimeCode != 0 ? "[Learning Time Code]" : " ";
        caption = "{" + m_strListLetter + "} " + kind + " - " + title + modified + " " + recovered +
                  " " + locked + learning;
    }
    return TrimRight(caption);
}

void CBaseFrame::SetWindowText(const std::string&) {
    plat::MDIChildWnd::SetWindowText(BuildCaption());
}

void CBaseFrame::OnUpdateFrameTitle(bool) {
    SetWindowText(std::string());
    if (GetMDIFrame() != nullptr) GetMDIFrame()->OnUpdateFrameTitle(true);
}

void CBaseFrame::OnIdleUpdateCmdUI() {
    m_titleBar.UpdateTitle(this, false);
    plat::MDIChildWnd::OnIdleUpdateCmdUI();
}
