#pragma once
// The dialog in which one loop segment of a wave cue is entered: its start
// and end (hours, minutes, seconds, milliseconds) and how often it repeats.
// OK refuses, with a message, an end at or before the start and an end past
// the file, neither of which a wave cue can play. User-interface thread only.
#include <QDialog>
#include <functional>
#include <string>

class QPushButton;
class QSpinBox;

// "h:m:s.mmm": the milliseconds always with three digits.
std::string SegmentTimeText(int hours, int minutes, int seconds, int ms);
std::string SegmentTimeText(long long ms);

class CSegmentLoopDlg : public QDialog {
    Q_OBJECT
public:
    // fileMs: the file's length, or -1 when it is not known (no end check then).
    explicit CSegmentLoopDlg(int fileMs = -1, QWidget* parent = nullptr);

    // Hours, minutes, seconds, milliseconds.
    int m_nStart[4] = {0, 0, 0, 0};
    int m_nEnd[4] = {0, 0, 0, 0};
    int m_nRepeatCount = 1;

    // Shows the values in the fields (before the dialog runs).
    void ShowValues();
    // OK: takes the fields and closes with Accepted unless they are refused.
    bool TryAccept();
    // Runs the dialog modally: QDialog::Accepted or Rejected.
    int Run();

    // Replaces the modal run for tests; an empty runner restores it. Returns
    // the previous one.
    using Runner = std::function<int(CSegmentLoopDlg&)>;
    static Runner SetRunnerForTests(Runner runner);

    static constexpr const char* kEndNotAfterStart =
        "The end of a segment must come after its start.";
    static constexpr const char* kEndPastFile =
        "The end of a segment cannot lie past the end of the file (%s).";

    QSpinBox* StartField(int i) const { return i >= 0 && i < 4 ? m_pStart[i] : nullptr; }
    QSpinBox* EndField(int i) const { return i >= 0 && i < 4 ? m_pEnd[i] : nullptr; }
    QSpinBox* RepeatField() const { return m_pRepeat; }
    QPushButton* ResetStartButton() const { return m_pResetStart; }
    QPushButton* ResetEndButton() const { return m_pResetEnd; }

    void accept() override;

private:
    void TakeValues();

    int m_nFileMs = -1;
    QSpinBox* m_pStart[4] = {};
    QSpinBox* m_pEnd[4] = {};
    QSpinBox* m_pRepeat = nullptr;
    QPushButton* m_pResetStart = nullptr;
    QPushButton* m_pResetEnd = nullptr;
};
