#pragma once
// The Renumber Cues dialog: renumber by letters or by numbers with an
// increment. The increment is typed, or its whole part stepped with the
// spinner beside it; a step keeps the fraction (2.5 stepped up is 3.5).
// The increment can be changed only while numbers are chosen, and is
// returned either way. The kind and increment start from the profile
// (Settings: AutoNumberType, Increment); the caller renumbers on OK.
// User-interface thread only.
#include <QDialog>
#include <QSpinBox>

class QLineEdit;
class QRadioButton;

class CRenumberCuesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr double kMaxIncrement = 100.0;

    explicit CRenumberCuesDlg(QWidget* parent = nullptr);

    // The increment after a spinner step to `whole`: the fraction of
    // `value` kept, the result held between 0 and 100.
    static double StepIncrement(double value, int whole);
    // The spinner's position for a typed text: the whole part of the
    // number it starts with, 0 for none, held to the spinner's range.
    static int SpinPositionOf(const QString& text);

    QRadioButton* GetLetterButton() const { return m_pLetter; }
    QRadioButton* GetNumberButton() const { return m_pNumber; }
    QLineEdit* GetIncrementEdit() const { return m_pIncrement; }
    QSpinBox* GetSpin() const { return m_pSpin; }

    int m_nNumberType = 1;  // 0 letters, 1 numbers
    double m_dIncrement = 1.0;

public slots:
    void accept() override;

private:
    // A spinner that reports its steps instead of showing a value.
    class Spinner : public QSpinBox {
    public:
        explicit Spinner(CRenumberCuesDlg* dialog) : QSpinBox(dialog), m_pDialog(dialog) {}
        void stepBy(int steps) override { m_pDialog->OnSpin(value() + steps); }

    private:
        CRenumberCuesDlg* m_pDialog;
    };

    void OnKindChanged();
    void OnTextChanged(const QString& text);
    void OnSpin(int position);
    void ShowIncrement(double value);

    QRadioButton* m_pLetter;
    QRadioButton* m_pNumber;
    QLineEdit* m_pIncrement;
    Spinner* m_pSpin;
    bool m_bSpinning = false;
};
