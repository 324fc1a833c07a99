#include "lists/DocumentLookups.h"

#include <algorithm>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "lists/BaseDoc.h"
#include "platform/ui/App.h"
#include "platform/ui/DocTemplate.h"

void RevalidateEffectsInAllDocuments() {
    plat::WinApp* app = plat::GetApp();
    if (!app) return;
    for (const auto& docTemplate : app->GetDocTemplates()) {
        // A copy: redrawing must not be able to invalidate the walk.
        std::vector<CBaseDoc*> docs;
        for (const auto& doc : docTemplate->GetDocuments())
            if (auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get())) docs.push_back(listDoc);
        for (CBaseDoc* doc : docs) doc->RevalidateEffects();
    }
}

void RefreshEngineDescription() {
    if (CEffectEngine* engine = GetEffectEngine()) engine->RefreshDescription();
}

void AutosaveAllDocuments() {
    plat::WinApp* app = plat::GetApp();
    if (!app) return;
    std::vector<CBaseDoc*> docs;
    for (const auto& docTemplate : app->GetDocTemplates())
        for (const auto& doc : docTemplate->GetDocuments())
            if (auto* listDoc = dynamic_cast<CBaseDoc*>(doc.get());
                listDoc && std::find(docs.begin(), docs.end(), listDoc) == docs.end())
                docs.push_back(listDoc);
    for (CBaseDoc* doc : docs) doc->Autosave();
}
