#include "lists/CueStatusView.h"

#include "lists/CuesDoc.h"

CCueStatusView::CCueStatusView(QWidget* parent) : plat::View(parent) {}

CCueStatusView::~CCueStatusView() {
    if (auto* doc = dynamic_cast<CCuesDoc*>(GetDocument())) doc->m_slots.RemoveView(this);
}

void CCueStatusView::ShowEffect(CEffect* effect) {
    m_pShown = effect;
}
