#pragma once
// The window of errors met while a show runs (a file gone at GO): a small
// tool window over the main window that never takes the keyboard, so the
// next GO key still reaches the program. It lists the latest notices, newest
// last; Close hides it until the next one. The notices also go to the main
// window's status bar. User-interface thread only (the program's notice
// handler brings other threads' notices here).
#include <QWidget>
#include <string>

class QListWidget;
class CMainFrame;

class CNoticeWnd : public QWidget {
    Q_OBJECT
public:
    explicit CNoticeWnd(CMainFrame* main);

    void Post(const std::string& text);
    // The notices shown, oldest first.
    QStringList Texts() const;

    static constexpr int kMaxNotices = 50;

private:
    void Show(const QString& text);
    CMainFrame* main_;
    QListWidget* list_;
};
