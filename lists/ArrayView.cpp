#include "lists/ArrayView.h"

CArrayView::CArrayView(QWidget* parent) : plat::View(parent) {}

CArrayView::~CArrayView() = default;

int CArrayView::SelectItem(int) {
    return -1;
}

void CArrayView::RedrawRow(int) {}
