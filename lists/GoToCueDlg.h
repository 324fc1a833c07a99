#pragma once
// The Go To Cue dialog: a cue number typed or stepped with a spinner. The
// text starts as "0.00"; typing moves the spinner to the whole part of the
// number, spinning writes the spinner's new value back as a number (or in
// letters when the text starts with a letter). OK leaves the text in
// m_strCueNumber, "0.00" when it was empty.
// User-interface thread only.
#include <QDialog>
#include <QSpinBox>
#include <string>

class QLineEdit;

class CGoToCueDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSpinMax = 9999;

    explicit CGoToCueDlg(QWidget* parent = nullptr);

    QLineEdit* GetEdit() const { return m_pEdit; }
    QSpinBox* GetSpin() const { return m_pSpin; }

    std::string m_strCueNumber = "0.00";

public slots:
    void accept() override;

private:
    // The spinner that reports its steps instead of showing a value of its own.
    class Spinner : public QSpinBox {
    public:
        explicit Spinner(CGoToCueDlg* dialog) : QSpinBox(dialog), m_pDialog(dialog) {}
        void stepBy(int steps) override { m_pDialog->OnSpin(steps); }

    private:
        CGoToCueDlg* m_pDialog;
    };

    void OnTextChanged(const QString& text);
    void OnSpin(int step);
    bool StartsWithLetter() const;

    QLineEdit* m_pEdit;
    Spinner* m_pSpin;
    bool m_bSpinning = false;
};
