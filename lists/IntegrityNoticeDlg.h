#pragma once
// The integrity notice: a window that stays open beside the show (not
// modal, so the next GO still reaches the program) with a caption, a text
// and an OK button. It deletes itself when it is closed or its parent goes.
// User-interface thread only.
#include <QDialog>
#include <string>

class QPlainTextEdit;

class CIntegrityNoticeDlg : public QDialog {
    Q_OBJECT
public:
    // Creates and shows the window.
    CIntegrityNoticeDlg(const std::string& caption, const std::string& text, QWidget* parent);

    std::string GetText() const;

private:
    QPlainTextEdit* m_text = nullptr;
};
