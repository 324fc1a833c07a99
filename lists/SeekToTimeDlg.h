#pragma once
// The Seek To Time dialog: a time in one of six formats (minutes and
// seconds, milliseconds, or hours, minutes, seconds and frames at one of the
// four time-code rates). Changing the format keeps the time: the entry is
// turned into milliseconds under the format shown before and shown again in
// the new one, so precision the new format lacks is lost. The format's
// position in the list is kept in the profile (Settings: SeekToTimeFormat)
// on OK. On OK m_nMilliseconds holds the time; the caller seeks with it.
// User-interface thread only.
#include <QDialog>
#include <string>

#include "platform/core/Types.h"

class QComboBox;
class QLabel;
class QSpinBox;

class CSeekToTimeDlg : public QDialog {
    Q_OBJECT
public:
    // The item data of the format list: the time-code format codes, and
    // two of the dialog's own.
    static constexpr int FORMAT_MINUTES_SECONDS = 99;
    static constexpr int FORMAT_MILLISECONDS = 0;
    static constexpr int kFormatCount = 6;
    static constexpr plat::DWORD kMaxMilliseconds = 86400000;

    // The fields of an entry.
    struct Fields {
        int hours = 0, minutes = 0, seconds = 0, frames = 0, milliseconds = 0;
        bool operator==(const Fields&) const = default;
    };

    explicit CSeekToTimeDlg(QWidget* parent = nullptr);

    // The list, in order: text and item data.
    static const char* FormatText(int position);
    static int FormatData(int position);
    // The last frame number of a format's rate (24, 23 or 29); 29 for a
    // format without frames.
    static int LastFrame(int data);
    // The milliseconds of an entry shown in a format.
    static plat::DWORD ToMilliseconds(int data, const Fields& fields);
    // An entry shown in a format: the fields that format shows are set from
    // `ms`, the others keep their values from `fields`.
    static Fields FromMilliseconds(int data, plat::DWORD ms, Fields fields);
    // What OK refuses, as the field at fault and its range; an empty name
    // when the entry is good.
    struct RangeFault {
        std::string field;
        long min = 0, max = 0;
    };
    static RangeFault Validate(int data, const Fields& fields);

    // The format position shown; changing it converts the entry.
    void SetFormatPosition(int position);
    int GetFormatPosition() const;
    Fields GetFields() const;
    void SetFields(const Fields& fields);

    QComboBox* GetFormatList() const { return m_pFormat; }
    QSpinBox* GetSpin(const char* field) const;

    int m_nFrames = 0, m_nHours = 0, m_nMinutes = 0, m_nSeconds = 0, m_nMilliseconds = 0;
    int m_nFormat = 0;  // the list position

public slots:
    void accept() override;

private:
    void OnFormatChanged(int position);
    // Shows, hides and limits the fields for the format at `position`.
    void ShowFieldsOf(int position);

    QComboBox* m_pFormat;
    QSpinBox* m_pHours;
    QSpinBox* m_pMinutes;
    QSpinBox* m_pSeconds;
    QSpinBox* m_pFrames;
    QSpinBox* m_pMilliseconds;
    QLabel* m_pHoursLabel;
    QLabel* m_pMinutesLabel;
    QLabel* m_pSecondsLabel;
    QLabel* m_pFramesLabel;
    QLabel* m_pMillisecondsLabel;
    int m_nShownPosition = -1;  // the format the fields are in
};
