#pragma once
// The rows of the cue list view: one row per cue, the end-of-show row last,
// with the five columns Q#, Status, Type, Time Code and Description (all in
// the model; the view hides the optional ones). Every cell is read from its
// effect when asked: the Status cell of a playing cue is computed from the
// effect's position at that moment, never stored.
//
// Threading: user-interface thread only.
#include <string>

#include "lists/ListViewExModel.h"

class CCuesViewModel : public CListViewExModel {
    Q_OBJECT
public:
    enum CueColumn : int {
        COLUMN_NUMBER = 0,
        COLUMN_STATUS = 1,
        COLUMN_TYPE = 2,
        COLUMN_TIMECODE = 3,
        COLUMN_DESCRIPTION = 4,
        COLUMN_COUNT = 5,
    };
    // Row images: the cue's state.
    enum Image : int {
        IMAGE_IDLE = 0,
        IMAGE_CUED = 1,
        IMAGE_PLAYING = 2,
        IMAGE_PAUSED = 3,
        IMAGE_SEEKING = 4,
        IMAGE_ERROR = 5,
        IMAGE_COUNT = 6,
    };
    // Status formats.
    enum StatusFormat : int { STATUS_ELAPSED = 0, STATUS_REMAINING = 1, STATUS_PERCENT = 2 };

    explicit CCuesViewModel(QObject* parent = nullptr);

    // What the cells show; each change repaints the cells it touches.
    void SetHideDecimals(bool on);
    void SetNumberFollowers(bool on);
    void SetStatusFormat(int format);
    bool GetHideDecimals() const { return m_bHideDecimals; }
    bool GetNumberFollowers() const { return m_bNumberFollowers; }
    int GetStatusFormat() const { return m_nStatusFormat; }

    // The Status text of an effect now (brings a playing effect's position up to date).
    static std::string GetStatusText(CEffect* effect, int format);
    // The Q# text of an effect.
    static std::string GetNumberText(const CEffect* effect, bool hideDecimals,
                                     bool numberFollowers);
    // The Time Code text of an effect.
    static std::string GetTimeCodeText(const CEffect* effect);
    static int GetRowImage(const CEffect* effect);

protected:
    QString CellText(CEffect* effect, int row, int column) const override;
    int RowImage(CEffect* effect, int row) const override;

private:
    void AllRowsChanged(int column);

    bool m_bHideDecimals = false;
    bool m_bNumberFollowers = false;
    int m_nStatusFormat = STATUS_REMAINING;
};
