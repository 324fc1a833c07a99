#pragma once
// The main frame's status bar. While a workspace is read or written it swaps
// its panes for a progress bar and a label; the reader and writer drive
// m_progress (range, position) directly. User-interface thread only.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <string>
#include <vector>

#include "platform/ui/ControlBars.h"

class CProgressStatusBar : public plat::StatusBar {
    Q_OBJECT
public:
    explicit CProgressStatusBar(QWidget* parent = nullptr);

    // On: the panes go and the progress bar and label show. Off: the reverse.
    void ShowProgress(bool show = true);
    void SetProgressText(const std::string& text);
    bool IsProgress() const { return m_bProgress; }

    // Created hidden, laid out only in progress mode.
    QProgressBar m_progress;
    QLabel m_label;
    int m_nProgressWidth = 160;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutProgress();
    void HidePanes();
    void ShowPanes();

    bool m_bProgress = false;
    // The pane widgets hidden for progress mode, shown again after it.
    std::vector<QPointer<QWidget>> m_hiddenPanes;
};
