/*
 * Swaps a status bar between its ordinary panes and a progress bar with a label. ShowProgress sets
 * the mode flag, and painting, resizing, text changes and the message signal all consult it.
 * Entering the mode hides the visible pane widgets and remembers them; leaving it shows the
 * remembered ones that still exist.
 */
#include "app/ProgressStatusBar.h"

#include <QResizeEvent>
#include <algorithm>

CProgressStatusBar::CProgressStatusBar(QWidget* parent)
    : plat::StatusBar(parent), m_progress(this), m_label(this) {
    m_progress.hide();
    m_progress.setGeometry(QRect());
    m_label.hide();
    m_label.setGeometry(QRect());
    m_label.setFont(font());
    // A temporary message shows or hides the message pane behind our back.
    connect(this, &QStatusBar::messageChanged, this, [this] {
        if (m_bProgress) HidePanes();
    });
}

void CProgressStatusBar::ShowProgress(bool show) {
    if (show) {
        m_bProgress = true;
        LayoutProgress();
        HidePanes();
        m_progress.show();
        m_label.show();
    } else {
        // Cleared before the panes return, so that the repaint below reaches the base class's
        // drawing again.
        m_bProgress = false;
        m_progress.hide();
        m_label.hide();
        ShowPanes();
    }
    repaint();
}

void CProgressStatusBar::SetProgressText(const std::string& text) {
    m_label.setText(QString::fromStdString(text));
    if (m_bProgress) {
        LayoutProgress();
        repaint();
    }
}

void CProgressStatusBar::paintEvent(QPaintEvent* event) {
    // In progress mode the panes and the message are not drawn.
    if (m_bProgress) return;
    plat::StatusBar::paintEvent(event);
}

void CProgressStatusBar::resizeEvent(QResizeEvent* event) {
    plat::StatusBar::resizeEvent(event);
    if (m_bProgress) LayoutProgress();
}

void CProgressStatusBar::LayoutProgress() {
    QRect client = rect();
    // With a client area of 400 by 24 at 0,0 and the default width of 160, the bar takes x 5, y 2,
    // 160 by 20, and the label runs from 170 up to 395, 225 wide.
    QRect progress(client.left() + 5, client.top() + 2, m_nProgressWidth,
                   std::max(0, client.height() - 4));
    m_progress.setGeometry(progress);
    int labelLeft = progress.left() + progress.width() + 5;
    int labelRight = client.left() + client.width() - 5;  // exclusive
    m_label.setGeometry(labelLeft, progress.top(), std::max(0, labelRight - labelLeft),
                        progress.height());
}

void CProgressStatusBar::HidePanes() {
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        // Panes already hidden are not recorded, so ShowPanes won't reveal them and a repeated
        // call adds no duplicates.
        if (w == &m_progress || w == &m_label || w->isWindow() || w->isHidden()) continue;
        w->hide();
        m_hiddenPanes.emplace_back(w);
    }
}

void CProgressStatusBar::ShowPanes() {
    for (const QPointer<QWidget>& w : m_hiddenPanes)
        if (w) w->show();
    m_hiddenPanes.clear();
}
