#include "lists/EffectsView.h"

int CEffectsView::GetCurrentIndex() const {
    return -1;
}

void CEffectsView::RedrawItem(int) {
    update();
}

void CEffectsView::ShowStatusText(const std::string&) {}
