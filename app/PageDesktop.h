#pragma once
// The Options sheet's "Desktop" page: the colour and image behind the edit
// desktop and behind the play desktop, the fonts of the list, array, notes
// and GO button windows with the notes and GO button colours, snapping
// document windows to a grid, keeping the screen saver off, and the doors to
// the edit-desktop password and the column colour dialogs (which store their
// own values). Everything else lives in the settings, section Options.
// User-interface thread only.
#include <functional>
#include <string>

#include "app/OptionsPage.h"
#include "platform/ui/Color.h"
#include "platform/ui/LogFont.h"

class CColorButton;
class CSpinEdit;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPageDesktop : public COptionsPage {
    Q_OBJECT
public:
    enum Side { EDIT = 0, PLAY = 1 };
    enum Font { FONT_EFFECTS, FONT_CUES, FONT_ARRAY, FONT_NOTES, FONT_GO, kFonts };
    static const char* const kFontEntries[kFonts];
    static const char* const kFontDefaults[kFonts];

    explicit CPageDesktop(QWidget* parent = nullptr);

    void LoadSettings() override;
    bool SaveSettings() override;
    bool CheckControls() override;
    void OnInitDialog() override;
    void EnableControls();

    void OnColor(int side);
    void OnImageFile(int side);
    void OnFont(int font);
    void OnChangePassword();
    void OnColumnColors(bool cues);

    // The dialogs the page opens, replaceable by tests: a colour (true with
    // the chosen one), a font with or without its colour, an image file.
    std::function<bool(plat::COLORREF& color)> m_chooseColor;
    std::function<bool(plat::LOGFONT& font, plat::COLORREF* color)> m_chooseFont;
    std::function<bool(std::string& path)> m_chooseImage;

    // The values, in the order they are stored.
    plat::COLORREF m_crDesktop[2] = {0xFFFFFF, 0};
    plat::LOGFONT m_font[kFonts] = {};
    plat::COLORREF m_crNotes = 0x800000;
    plat::COLORREF m_crGoButton = 0;
    bool m_bDisableSaver = false;
    bool m_bShowImage[2] = {false, false};
    std::string m_strImage[2];
    int m_nImageMode[2] = {1, 1};  // 0 centre, 1 tile, 2 fit
    bool m_bSnapToGrid = false;
    int m_nGridSize = 8;

    CColorButton* m_pColor[2];
    QCheckBox* m_pShowImage[2];
    QRadioButton* m_pMode[2][3];
    QLineEdit* m_pImage[2];
    QPushButton* m_pBrowse[2];
    QPushButton* m_pPassword;
    QCheckBox* m_pSnap;
    CSpinEdit* m_pGridSize;
    QPushButton* m_pFont[kFonts];
    QCheckBox* m_pDisableSaver;
    QPushButton* m_pEffectsColors;
    QPushButton* m_pCuesColors;

private:
    void ShowValues();
    void ReadControls();
    void ShowColor(int side);
    bool m_bFilling = false;
};
