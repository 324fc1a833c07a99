/*
 * Shows and stores the desktop settings: backgrounds, fonts, grid, screen saver, and the ways into
 * the password and column colour dialogs. OnInitDialog loads the profile's "Options" entries into
 * members and copies them to the controls. Colours and fonts are then changed in the members by
 * their button handlers, while check boxes, image modes, paths and the grid size stay in the
 * controls until SaveSettings reads them back. SaveSettings checks first, then reads, then writes.
 */
#include "app/PageDesktop.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lists/ColorButton.h"
#include "app/ColumnColorsDlg.h"
#include "app/DesktopPassword.h"
#include "engine/sheets/TriggerPage.h"
#include "lists/SharedFunctions.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialogs.h"

// The index is the font number shared with kFontDefaults, m_font, the font buttons and OnFont, so
// these must all keep the same order.
const char* const CPageDesktop::kFontEntries[kFonts] = {"FontEffects", "FontCues", "FontArray",
                                                        "FontNotes", "FontGoButton"};
// Used when the profile has no entry for the font. The text is in the form that StringToLogFont
// reads.
const char* const CPageDesktop::kFontDefaults[kFonts] = {
    "-16,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif", "-19,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif",
    "-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif", "-13,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif",
    "-13,0,0,0,400,0,0,0,0,1,2,1,34,Arial"};

namespace {

// These four arrays are indexed by side, EDIT first and PLAY second. LoadSettings takes the entry
// names from here but SaveSettings spells them out, so a renamed entry must be changed in both
// places.
const char* const kSideColor[2] = {"ColorEditDesktop", "ColorPlayDesktop"};
const char* const kSideShow[2] = {"ShowImageEdit", "ShowImagePlay"};
const char* const kSideImage[2] = {"ImageEdit", "ImagePlay"};
const char* const kSideMode[2] = {"TileEdit", "TilePlay"};

// On Cancel the caller's colour is left as it was.
bool AskColor(QWidget* parent, plat::COLORREF& color) {
    QColorDialog dialog(plat::ColorFromColorRef(color), parent);
    if (plat::ExecModal(dialog) != QDialog::Accepted) return false;
    color = plat::ColorRefFromColor(dialog.selectedColor());
    return true;
}

// Font and colour change together or not at all: cancelling the colour dialog also discards the
// font just picked. A null color means the font has no colour setting, and the second dialog is
// skipped.
bool AskFont(QWidget* parent, plat::LOGFONT& font, plat::COLORREF* color) {
    QFontDialog dialog(plat::FontFromLogFont(font), parent);
    if (plat::ExecModal(dialog) != QDialog::Accepted) return false;
    plat::COLORREF chosen = color ? *color : 0;
    // The font's colour is asked for right after it.
    if (color && !AskColor(parent, chosen)) return false;
    font = plat::LogFontFromFont(dialog.selectedFont());
    if (color) *color = chosen;
    return true;
}

// The filter is pairs of label and patterns separated by bars, with semicolons between patterns,
// as in "Image files|*.png;*.jpg|". The patterns come from the formats Qt can read at run time.
bool AskImage(std::string& path) {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format);
    const std::string filter =
        "Image files|" + patterns.join(';').toStdString() + "|All Files (*.*)|*.*";
    return plat::PromptFileName(path, true, "Select Image", filter, "");
}

}  // namespace

CPageDesktop::CPageDesktop(QWidget* parent) : COptionsPage("Desktop", parent) {
    // The dialogs are reached through replaceable callables, so the handlers can run without
    // opening a real one. The handlers treat an empty callable like a cancelled dialog.
    m_chooseColor = [this](plat::COLORREF& color) { return AskColor(this, color); };
    m_chooseFont = [this](plat::LOGFONT& font, plat::COLORREF* color) {
        return AskFont(this, font, color);
    };
    m_chooseImage = [](std::string& path) { return AskImage(path); };

    auto* grid = new QGridLayout(this);
    static const char* const kSideGroup[2] = {"&Edit Desktop Background",
                                              "&Play Desktop Background"};
    // One pass builds the whole group for a side. The lambdas capture side by value, because the
    // loop variable is gone by the time a button is clicked.
    for (int side = EDIT; side <= PLAY; ++side) {
        auto* group = new QGroupBox(kSideGroup[side], this);
        m_pColor[side] = new CColorButton(group);
        m_pColor[side]->setFixedSize(48, 22);
        auto* colorLabel = new QLabel("&Background color:", group);
        colorLabel->setBuddy(m_pColor[side]);
        m_pShowImage[side] = new QCheckBox("&Image", group);
        static const char* const kModes[3] = {"&Center", "&Tile", "&Fit"};
        auto* modes = new QHBoxLayout;
        // Radio buttons with the same parent exclude one another, so having the group box as
        // parent keeps the Edit and Play choices independent. The index m is the stored mode: 0
        // Center, 1 Tile, 2 Fit.
        for (int m = 0; m < 3; ++m) {
            m_pMode[side][m] = new QRadioButton(kModes[m], group);
            modes->addWidget(m_pMode[side][m]);
            connect(m_pMode[side][m], &QRadioButton::clicked, this, [this] { SetModified(); });
        }
        modes->addStretch();
        m_pImage[side] = new QLineEdit(group);
        m_pBrowse[side] = new QPushButton("...", group);
        m_pBrowse[side]->setFixedWidth(32);
        auto* g = new QGridLayout(group);
        g->addWidget(colorLabel, 0, 0);
        g->addWidget(m_pColor[side], 0, 1, Qt::AlignLeft);
        g->addWidget(m_pShowImage[side], 1, 0);
        g->addLayout(modes, 1, 1, 1, 2);
        g->addWidget(m_pImage[side], 2, 0, 1, 2);
        g->addWidget(m_pBrowse[side], 2, 2);
        grid->addWidget(group, 0, side);
        connect(m_pColor[side], &QPushButton::clicked, this, [this, side] { OnColor(side); });
        // The clicked signal comes from the user and not from setChecked, so ShowValues can fill
        // the box without marking the page modified.
        connect(m_pShowImage[side], &QCheckBox::clicked, this, [this] {
            EnableControls();
            SetModified();
        });
        // textEdited is likewise not sent for setText, which is why OnImageFile calls SetModified
        // itself.
        connect(m_pImage[side], &QLineEdit::textEdited, this, [this] { SetModified(); });
        connect(m_pBrowse[side], &QPushButton::clicked, this, [this, side] { OnImageFile(side); });
    }

    auto* fonts = new QGroupBox("&Fonts", this);
    auto* fontRow = new QHBoxLayout(fonts);
    static const char* const kFontButtons[kFonts] = {"&Effects...", "&Cues...", "&Array...",
                                                     "&Notes...", "&GO Button..."};
    for (int f = 0; f < kFonts; ++f) {
        m_pFont[f] = new QPushButton(kFontButtons[f], fonts);
        fontRow->addWidget(m_pFont[f]);
        connect(m_pFont[f], &QPushButton::clicked, this, [this, f] { OnFont(f); });
    }
    grid->addWidget(fonts, 1, 0, 1, 2);

    auto* password = new QGroupBox("&Edit Desktop Password", this);
    m_pPassword = new QPushButton("&Change...", password);
    auto* passwordRow = new QHBoxLayout(password);
    passwordRow->addWidget(m_pPassword);
    passwordRow->addStretch();
    connect(m_pPassword, &QPushButton::clicked, this, [this] { OnChangePassword(); });

    auto* snap = new QGroupBox("&Snap to Grid", this);
    m_pSnap = new QCheckBox("&Snap views to grid size of:", snap);
    m_pGridSize = new CSpinEdit(1, 50, snap);
    auto* snapRow = new QHBoxLayout(snap);
    snapRow->addWidget(m_pSnap);
    snapRow->addWidget(m_pGridSize);
    snapRow->addStretch();
    connect(m_pSnap, &QCheckBox::clicked, this, [this] {
        EnableControls();
        SetModified();
    });
    // valueChanged is sent for setValue too, so m_bFilling keeps the first fill from counting as a
    // change by the user.
    connect(m_pGridSize, &QSpinBox::valueChanged, this, [this] {
        if (!m_bFilling) SetModified();
    });

    // The screen saver of this system is the desktop's own: the program only
    // keeps it off while it runs, when asked to.
    auto* saver = new QGroupBox("&Screen Saver", this);
    m_pDisableSaver = new QCheckBox("&Disable", saver);
    auto* saverRow = new QHBoxLayout(saver);
    saverRow->addWidget(m_pDisableSaver);
    saverRow->addStretch();
    connect(m_pDisableSaver, &QCheckBox::clicked, this, [this] { SetModified(); });

    auto* columns = new QGroupBox("&Column Colors", this);
    m_pEffectsColors = new QPushButton("&Effects...", columns);
    m_pCuesColors = new QPushButton("&Cues...", columns);
    auto* columnRow = new QHBoxLayout(columns);
    columnRow->addWidget(m_pEffectsColors);
    columnRow->addWidget(m_pCuesColors);
    columnRow->addStretch();
    connect(m_pEffectsColors, &QPushButton::clicked, this, [this] { OnColumnColors(false); });
    connect(m_pCuesColors, &QPushButton::clicked, this, [this] { OnColumnColors(true); });

    grid->addWidget(password, 2, 0);
    grid->addWidget(snap, 2, 1);
    grid->addWidget(saver, 3, 0);
    grid->addWidget(columns, 3, 1);
    // The empty row 4 takes the spare height, which keeps the groups together at the top.
    grid->setRowStretch(4, 1);
}

void CPageDesktop::LoadSettings() {
    plat::Profile& p = plat::GetProfile();
    // White for the edit desktop and black for the play desktop, when nothing is stored.
    static const plat::COLORREF kDefaults[2] = {0xFFFFFF, 0};
    for (int side = EDIT; side <= PLAY; ++side) {
        m_crDesktop[side] =
            plat::COLORREF(p.GetProfileInt("Options", kSideColor[side], int(kDefaults[side])));
        m_bShowImage[side] = p.GetProfileInt("Options", kSideShow[side], 0) != 0;
        m_strImage[side] = p.GetProfileString("Options", kSideImage[side], "");
        // Despite the entry names "TileEdit" and "TilePlay", the value is the mode index, not a
        // flag; the default 1 is Tile.
        m_nImageMode[side] = p.GetProfileInt("Options", kSideMode[side], 1);
    }
    for (int f = 0; f < kFonts; ++f)
        StringToLogFont(m_font[f], p.GetProfileString("Options", kFontEntries[f], kFontDefaults[f]));
    m_crNotes = plat::COLORREF(p.GetProfileInt("Options", "ColorNotes", 0x800000));
    m_crGoButton = plat::COLORREF(p.GetProfileInt("Options", "ColorGoButton", 0));
    m_bDisableSaver = p.GetProfileInt("Options", "DisableSaver", 0) != 0;
    m_bSnapToGrid = p.GetProfileInt("Options", "SnapToGrid", 0) != 0;
    m_nGridSize = p.GetProfileInt("Options", "GridSize", 8);
}

// Setting the field does not redraw the button, hence the repaint.
void CPageDesktop::ShowColor(int side) {
    m_pColor[side]->m_crFace = m_crDesktop[side];
    m_pColor[side]->repaint();
}

void CPageDesktop::ShowValues() {
    m_bFilling = true;
    for (int side = EDIT; side <= PLAY; ++side) {
        ShowColor(side);
        m_pShowImage[side]->setChecked(m_bShowImage[side]);
        // A stored mode outside 0 to 2 checks no button on the first fill. ReadControls then finds
        // none checked and leaves the member alone, so the stored value survives a save.
        for (int m = 0; m < 3; ++m) m_pMode[side][m]->setChecked(m_nImageMode[side] == m);
        m_pImage[side]->setText(QString::fromStdString(m_strImage[side]));
    }
    m_pDisableSaver->setChecked(m_bDisableSaver);
    m_pSnap->setChecked(m_bSnapToGrid);
    m_pGridSize->setValue(m_nGridSize);
    m_bFilling = false;
}

// Replaces the base version, which only loads. ShowValues must come before EnableControls, which
// reads the check boxes, and before the check of the grid size.
void CPageDesktop::OnInitDialog() {
    LoadSettings();
    ShowValues();
    EnableControls();
    // A stored grid size out of its range is pointed out at once.
    CheckControls();
}

// Goes by the check boxes and not by the members, which are not brought up to date until
// ReadControls runs.
void CPageDesktop::EnableControls() {
    for (int side = EDIT; side <= PLAY; ++side) {
        const bool on = m_pShowImage[side]->isChecked();
        m_pImage[side]->setEnabled(on);
        m_pBrowse[side]->setEnabled(on);
        for (QRadioButton* mode : m_pMode[side]) mode->setEnabled(on);
    }
    m_pGridSize->setEnabled(m_pSnap->isChecked());
}

// A false result also keeps the user on the page, through OnKillActive in the base class, and
// stops SaveSettings before it writes.
bool CPageDesktop::CheckControls() {
    return m_pGridSize->Check();
}

// Colours and fonts are missing here because their handlers have already put them in the members.
void CPageDesktop::ReadControls() {
    for (int side = EDIT; side <= PLAY; ++side) {
        m_bShowImage[side] = m_pShowImage[side]->isChecked();
        for (int m = 0; m < 3; ++m)
            if (m_pMode[side][m]->isChecked()) m_nImageMode[side] = m;
        m_strImage[side] = m_pImage[side]->text().toStdString();
    }
    m_bDisableSaver = m_pDisableSaver->isChecked();
    m_bSnapToGrid = m_pSnap->isChecked();
    m_nGridSize = m_pGridSize->value();
}

void CPageDesktop::OnColor(int side) {
    // The chooser works on a copy, so the member changes only once a colour has been accepted.
    plat::COLORREF color = m_crDesktop[side];
    if (!m_chooseColor || !m_chooseColor(color)) return;
    m_crDesktop[side] = color;
    ShowColor(side);
    SetModified();
}

void CPageDesktop::OnImageFile(int side) {
    std::string path = m_pImage[side]->text().toStdString();
    if (!m_chooseImage || !m_chooseImage(path)) return;
    // The path goes into the edit box alone; m_strImage takes it over in ReadControls.
    m_pImage[side]->setText(QString::fromStdString(path));
    SetModified();
}

void CPageDesktop::OnFont(int font) {
    if (font < 0 || font >= kFonts) return;
    plat::LOGFONT chosen = m_font[font];
    // Only the Notes and GO Button fonts have a colour. For the others the pointer stays null, and
    // the chooser asks for a font alone.
    plat::COLORREF* color = font == FONT_NOTES ? &m_crNotes
                            : font == FONT_GO  ? &m_crGoButton
                                               : nullptr;
    plat::COLORREF chosenColor = color ? *color : 0;
    if (!m_chooseFont || !m_chooseFont(chosen, color ? &chosenColor : nullptr)) return;
    // Font and colour are copied back after the chooser has returned true, so a cancelled choice
    // leaves both members untouched.
    m_font[font] = chosen;
    if (color) *color = chosenColor;
    SetModified();
}

void CPageDesktop::OnChangePassword() {
    CChangePasswordDlg dialog("Edit Desktop Password", this);
    // The password is not among the values SaveSettings writes; accepting the dialog just marks
    // the page modified.
    if (plat::ExecModal(dialog) == QDialog::Accepted) SetModified();
}

void CPageDesktop::OnColumnColors(bool cues) {
    // The two dialogs are different types, each living in its own branch, so the result is kept
    // outside for the common test below.
    int result = QDialog::Rejected;
    if (cues) {
        CCuesColorsDlg dialog(this);
        result = plat::ExecModal(dialog);
    } else {
        CEffectsColorsDlg dialog(this);
        result = plat::ExecModal(dialog);
    }
    if (result == QDialog::Accepted) SetModified();
}

bool CPageDesktop::SaveSettings() {
    // A page that was not shown reports success, so it does not hold up OK for the other pages.
    if (!m_bVisited) return true;
    // Checked before ReadControls, so a bad grid size leaves both the members and the profile as
    // they were.
    if (!CheckControls()) return false;
    ReadControls();
    plat::Profile& p = plat::GetProfile();
    p.WriteProfileInt("Options", "ColorEditDesktop", int(m_crDesktop[EDIT]));
    p.WriteProfileInt("Options", "ColorPlayDesktop", int(m_crDesktop[PLAY]));
    std::string text;
    for (int f : {FONT_EFFECTS, FONT_CUES, FONT_ARRAY, FONT_NOTES, FONT_GO}) {
        LogFontToString(text, m_font[f]);
        p.WriteProfileString("Options", kFontEntries[f], text);
    }
    p.WriteProfileInt("Options", "ColorNotes", int(m_crNotes));
    p.WriteProfileInt("Options", "ColorGoButton", int(m_crGoButton));
    // Flags are stored as 1 or 0, and LoadSettings takes a value other than 0 as true.
    p.WriteProfileInt("Options", "DisableSaver", m_bDisableSaver ? 1 : 0);
    p.WriteProfileInt("Options", "ShowImageEdit", m_bShowImage[EDIT] ? 1 : 0);
    p.WriteProfileInt("Options", "ShowImagePlay", m_bShowImage[PLAY] ? 1 : 0);
    p.WriteProfileInt("Options", "TileEdit", m_nImageMode[EDIT]);
    p.WriteProfileString("Options", "ImageEdit", m_strImage[EDIT]);
    p.WriteProfileInt("Options", "TilePlay", m_nImageMode[PLAY]);
    p.WriteProfileString("Options", "ImagePlay", m_strImage[PLAY]);
    p.WriteProfileInt("Options", "SnapToGrid", m_bSnapToGrid ? 1 : 0);
    p.WriteProfileInt("Options", "GridSize", m_nGridSize);
    // The mark is cleared last, once the values have been written.
    SetModified(false);
    return true;
}
