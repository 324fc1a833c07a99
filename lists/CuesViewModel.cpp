/*
 * Turns an effect into the texts and the image of its cue list row. The base model asks for them
 * through CellText and RowImage, which hand the effect and the display settings to static
 * functions that work without a model. A setter stores its setting and then announces only the
 * column that depends on it, so the new text is produced when the view reads those cells again.
 */
#include "lists/CuesViewModel.h"

#include <cstdio>

#include "engine/core/Effect.h"
#include "engine/core/EffectTypes.h"

namespace {

// Indexed by CueColumn in the constructor, so the order here must follow that enum.
const char* const kTitles[CCuesViewModel::COLUMN_COUNT] = {"Q#", "Status", "Type", "Time Code",
                                                           "Description"};

// These types get an empty Q# cell unless numbering of followers is switched on.
bool IsFollowerOrMemo(int type) {
    return type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT || type == EFFECT_MEMO;
}

}  // namespace

CCuesViewModel::CCuesViewModel(QObject* parent) : CListViewExModel(parent) {
    std::vector<Column> columns;
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        bool right = c == COLUMN_NUMBER || c == COLUMN_STATUS;
        columns.push_back(
            {QString::fromLatin1(kTitles[c]), right ? Qt::AlignRight : Qt::AlignLeft});
    }
    SetColumns(std::move(columns));
}

void CCuesViewModel::SetHideDecimals(bool on) {
    // An unchanged value returns before the signal, so setting it again costs no repaint.
    if (m_bHideDecimals == on) return;
    m_bHideDecimals = on;
    AllRowsChanged(COLUMN_NUMBER);
}

void CCuesViewModel::SetNumberFollowers(bool on) {
    if (m_bNumberFollowers == on) return;
    m_bNumberFollowers = on;
    AllRowsChanged(COLUMN_NUMBER);
}

void CCuesViewModel::SetStatusFormat(int format) {
    // An unknown format leaves the old one in force. The range test relies on STATUS_ELAPSED and
    // STATUS_PERCENT being the lowest and highest values of the enum.
    if (format < STATUS_ELAPSED || format > STATUS_PERCENT || format == m_nStatusFormat) return;
    m_nStatusFormat = format;
    AllRowsChanged(COLUMN_STATUS);
}

void CCuesViewModel::AllRowsChanged(int column) {
    // Without rows the last row below would be -1, which is no valid index.
    if (GetRowCount() == 0) return;
    emit dataChanged(index(0, column), index(GetRowCount() - 1, column), {Qt::DisplayRole});
}

std::string CCuesViewModel::GetStatusText(CEffect* effect, int format) {
    // An effect without a duration yields one space, not an empty string.
    if (!effect || !effect->HasDuration()) return " ";
    char text[32];
    switch (format) {
        case STATUS_ELAPSED: {
            // The position must be brought up to date before it is read, or the text would show an
            // old time.
            effect->AdjustTime();
            int position = effect->GetPosition();
            // Times are in milliseconds: 125000 gives 2 minutes and 5000 / 1000 = 5 seconds, shown
            // as 02:05.
            std::snprintf(text, sizeof text, "%02d:%02d", position / 60000,
                          (position % 60000) / 1000);
            break;
        }
        case STATUS_REMAINING: {
            effect->AdjustTime();
            int remaining = effect->GetLength() - effect->GetPosition();
            // The remainder takes the sign of the time left. If the position has passed the length
            // by 1500, the minutes come to 0 and the seconds to -1, which is shown as 0, giving
            // <00:00>.
            int seconds = (remaining % 60000) / 1000;
            std::snprintf(text, sizeof text, "<%02d:%02d>", remaining / 60000,
                          seconds > 0 ? seconds : 0);
            break;
        }
        default:
            std::snprintf(text, sizeof text, "%d%%", effect->GetPercent());
            break;
    }
    return text;
}

std::string CCuesViewModel::GetNumberText(const CEffect* effect, bool hideDecimals,
                                          bool numberFollowers) {
    if (!effect) return {};
    if (!numberFollowers && IsFollowerOrMemo(effect->GetType())) return {};
    std::string number = effect->m_strCueNumber;
    if (hideDecimals) {
        // Cuts from the first dot on, so "12.5" becomes "12". Only the local copy is shortened;
        // the effect keeps its full number.
        size_t dot = number.find('.');
        if (dot != std::string::npos) number.erase(dot);
    }
    return number;
}

std::string CCuesViewModel::GetTimeCodeText(const CEffect* effect) {
    if (!effect || !effect->m_bTimeCode) return {};
    // These types show no time code even when their time code flag is set.
    switch (effect->GetType()) {
        case EFFECT_WAIT:
        case EFFECT_AUTOFOLLOW:
        case EFFECT_MEMO:
        case EFFECT_END:
            return {};
        default:
            break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", effect->m_nStampHours,
                  effect->m_nStampMinutes, effect->m_nStampSeconds, effect->m_nStampFrames);
    return text;
}

int CCuesViewModel::GetRowImage(const CEffect* effect) {
    if (!effect) return IMAGE_IDLE;
    switch (effect->GetState()) {
        case STATE_CUED:
            return IMAGE_CUED;
        case STATE_PLAYING:
            return IMAGE_PLAYING;
        case STATE_PAUSED:
            return IMAGE_PAUSED;
        case STATE_SEEKING:
            return IMAGE_SEEKING;
        default:
            // The error flag counts only outside the four states above: a playing effect with the
            // flag set still gets the playing image.
            return effect->m_bError ? IMAGE_ERROR : IMAGE_IDLE;
    }
}

QString CCuesViewModel::CellText(CEffect* effect, int, int column) const {
    switch (column) {
        case COLUMN_NUMBER:
            return QString::fromStdString(
                GetNumberText(effect, m_bHideDecimals, m_bNumberFollowers));
        case COLUMN_STATUS:
            return QString::fromStdString(GetStatusText(effect, m_nStatusFormat));
        case COLUMN_TYPE:
            return QString::fromStdString(effect->GetTypeName());
        case COLUMN_TIMECODE:
            return QString::fromStdString(GetTimeCodeText(effect));
        case COLUMN_DESCRIPTION:
            return QString::fromStdString(effect->GetDescription());
        default:
            return {};
    }
}

int CCuesViewModel::RowImage(CEffect* effect, int) const {
    return GetRowImage(effect);
}
