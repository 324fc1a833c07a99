/*
 * Lets the user pick a colour for each column of a view and keeps the choices in the settings. A
 * table per dialog gives label, settings entry and default; the shared base builds one combo box
 * per table row. The derived constructors then read the stored colours into their members and
 * select them in the boxes. On OK the path runs back from the boxes through the members to the
 * settings. Table, enum, Colors and TakeColors must all keep the same column order.
 */
#include "app/ColumnColorsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/Profile.h"

using plat::COLORREF;

namespace {

constexpr const char* kSection = "Options";

// The rows are indexed by the enum in CCuesColorsDlg, so a row moved here must move there too.
const CColumnColorsDlg::Column kCuesColumns[] = {
    {"Q &Number", "ColorCuesNumber", 0x800000},
    {"&Status", "ColorCuesStatus", 0x008000},
    {"&Type:", "ColorCuesType", 0xA4A0A0},
    {"Time &Code:", "ColorCuesTimeCode", 0x800080},
    {"&Description:", "ColorCuesDescription", 0x000080},
};

// Indexed by the enum in CEffectsColorsDlg in the same way.
const CColumnColorsDlg::Column kEffectsColumns[] = {
    {"&Type:", "ColorEffectsType", 0xA4A0A0},
    {"&Description:", "ColorEffectsDescription", 0x000080},
};

}  // namespace

const std::vector<COLORREF>& ColumnColorChoices() {
    // Built once at the first call and shared by all the boxes; the returned reference stays
    // valid.
    static const std::vector<COLORREF> choices = [] {
        std::vector<COLORREF> list = {
            plat::RGB(0x00, 0x00, 0x00), plat::RGB(0x80, 0x00, 0x00), plat::RGB(0x00, 0x80, 0x00),
            plat::RGB(0x80, 0x80, 0x00), plat::RGB(0x00, 0x00, 0x80), plat::RGB(0x80, 0x00, 0x80),
            plat::RGB(0x00, 0x80, 0x80), plat::RGB(0xC0, 0xC0, 0xC0), plat::RGB(0x80, 0x80, 0x80),
            plat::RGB(0xFF, 0x00, 0x00), plat::RGB(0x00, 0xFF, 0x00), plat::RGB(0xFF, 0xFF, 0x00),
            plat::RGB(0x00, 0x00, 0xFF), plat::RGB(0xFF, 0x00, 0xFF), plat::RGB(0x00, 0xFF, 0xFF),
            plat::RGB(0xFF, 0xFF, 0xFF),
        };
        // Adds a default only when it is not listed yet. Of the defaults above, only 0xA4A0A0 is
        // new, and its second use in the effects table finds the first, so the list ends with 17
        // colours.
        auto addDefault = [&list](const CColumnColorsDlg::Column& column) {
            if (std::find(list.begin(), list.end(), column.defaultColor) == list.end())
                list.push_back(column.defaultColor);
        };
        for (const auto& column : kCuesColumns) addDefault(column);
        for (const auto& column : kEffectsColumns) addDefault(column);
        return list;
    }();
    return choices;
}

// The colours cannot be selected here: Colors is pure virtual and the derived members do not exist
// yet. Each derived constructor does it at its end.
CColumnColorsDlg::CColumnColorsDlg(const char* caption, std::vector<Column> columns,
                                   QWidget* parent)
    : QDialog(parent), m_columns(std::move(columns)) {
    setWindowTitle(QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const Column& column : m_columns) {
        auto* combo = new CColorComboBox(this);
        for (COLORREF color : ColumnColorChoices()) combo->AddColor(color);
        auto* label = new QLabel(QString::fromUtf8(column.label), this);
        label->setBuddy(combo);
        form->addRow(label, combo);
        // Added in table order, so m_combos[i] always belongs to m_columns[i].
        m_combos.push_back(combo);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

COLORREF CColumnColorsDlg::ReadColor(int column) const {
    // The column must be a valid index; it is not checked. The derived initialisers may call this
    // because the base, with m_columns, is already built by then.
    const Column& c = m_columns[size_t(column)];
    return COLORREF(plat::GetProfile().GetProfileInt(kSection, c.entry, int(c.defaultColor)));
}

void CColumnColorsDlg::SelectColors(const std::vector<COLORREF>& colors) {
    // Stops at the shorter of the two lists. A colour that its box does not offer selects the
    // first entry, and that entry is what OK then stores.
    for (size_t i = 0; i < m_combos.size() && i < colors.size(); ++i)
        m_combos[i]->SelectColor(colors[i]);
}

void CColumnColorsDlg::accept() {
    std::vector<COLORREF> colors;
    for (const CColorComboBox* combo : m_combos) colors.push_back(combo->GetSelectedColor());
    // The members are updated first and then read back, so what is written is exactly what the
    // caller finds in them.
    TakeColors(colors);
    colors = Colors();
    for (size_t i = 0; i < m_columns.size(); ++i)
        plat::GetProfile().WriteProfileInt(kSection, m_columns[i].entry, int(colors[i]));
    QDialog::accept();
}

CCuesColorsDlg::CCuesColorsDlg(QWidget* parent)
    : CColumnColorsDlg("Cues Column Colors", {std::begin(kCuesColumns), std::end(kCuesColumns)},
                       parent),
      m_crNumber(ReadColor(NUMBER)),
      m_crStatus(ReadColor(STATUS)),
      m_crType(ReadColor(TYPE)),
      m_crTimeCode(ReadColor(TIME_CODE)),
      m_crDescription(ReadColor(DESCRIPTION)) {
    SelectColors(Colors());
}

std::vector<COLORREF> CCuesColorsDlg::Colors() const {
    return {m_crNumber, m_crStatus, m_crType, m_crTimeCode, m_crDescription};
}

void CCuesColorsDlg::TakeColors(const std::vector<COLORREF>& colors) {
    m_crNumber = colors[NUMBER];
    m_crStatus = colors[STATUS];
    m_crType = colors[TYPE];
    m_crTimeCode = colors[TIME_CODE];
    m_crDescription = colors[DESCRIPTION];
}

CEffectsColorsDlg::CEffectsColorsDlg(QWidget* parent)
    : CColumnColorsDlg("Effects Column Colors",
                       {std::begin(kEffectsColumns), std::end(kEffectsColumns)}, parent),
      m_crType(ReadColor(TYPE)),
      m_crDescription(ReadColor(DESCRIPTION)) {
    SelectColors(Colors());
}

std::vector<COLORREF> CEffectsColorsDlg::Colors() const {
    return {m_crType, m_crDescription};
}

void CEffectsColorsDlg::TakeColors(const std::vector<COLORREF>& colors) {
    m_crType = colors[TYPE];
    m_crDescription = colors[DESCRIPTION];
}
