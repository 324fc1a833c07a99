#include "lists/CuesView.h"

CCuesView::CCuesView(QWidget* parent) : plat::View(parent) {}

CCuesView::~CCuesView() = default;

int CCuesView::GetSelectedIndex() const {
    return -1;
}

int CCuesView::GetFocusedIndex() const {
    return -1;
}

int CCuesView::SelectItem(int) {
    return -1;
}

void CCuesView::RedrawRow(int) {}

void CCuesView::ShowStatusMessage(const std::string&) {}
