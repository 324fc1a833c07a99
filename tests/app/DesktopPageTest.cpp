// The Desktop page of the Options sheet: defaults with nothing stored, the
// colour, font and image choices (a cancelled dialog changes nothing), the
// image boxes enabling their controls, the grid size range, the password
// and column colour doors, and what is written, in order, only after a visit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "OptionsFixture.h"
#include "lists/ColorButton.h"
#include "engine/sheets/TriggerPage.h"
#include "lists/SharedFunctions.h"
#include "platform/ui/Dialogs.h"

namespace optionstest {
namespace {

// Tests that need stored values write them before calling OpenDesktop, since the page shows what
// is stored when it is opened.
class DesktopPageTest : public OptionsTest {
protected:
    // Opens the sheet and then brings the page to the front. Showing it counts as the visit,
    // without which OK writes nothing for the page.
    CPageDesktop& OpenDesktop() {
        Open();
        return Show(sheet->m_pageDesktop);
    }
    // A missing entry is read as an empty string, so a comparison with a font text fails for it
    // instead of passing unnoticed.
    std::string Font(const char* entry) { return Profile().GetProfileString("Options", entry, ""); }
};

TEST_F(DesktopPageTest, WithNothingStoredEditIsWhitePlayIsBlackAndBothTile) {
    CPageDesktop& page = OpenDesktop();
    EXPECT_EQ(page.m_pColor[CPageDesktop::EDIT]->m_crFace, 0xFFFFFFu);
    EXPECT_EQ(page.m_pColor[CPageDesktop::PLAY]->m_crFace, 0u);
    // Both desktops have the same set of controls, indexed by side. In m_pMode the second index is
    // also the number stored for the choice, so button 1 corresponds to a TileEdit of 1.
    for (int side : {CPageDesktop::EDIT, CPageDesktop::PLAY}) {
        EXPECT_TRUE(page.m_pMode[side][1]->isChecked());
        EXPECT_FALSE(page.m_pImage[side]->isEnabled());
    }
    EXPECT_FALSE(page.m_pGridSize->isEnabled());
    EXPECT_EQ(page.m_pGridSize->value(), 8);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    // Nothing was changed, yet the visit alone makes OK write the full set. Comparing the whole
    // vector also catches an extra entry, a lost one and a different order, so a new option has to
    // be added here.
    EXPECT_EQ(Profile().GetEntries("Options"),
              (std::vector<std::string>{"ColorEditDesktop", "ColorGoButton", "ColorNotes",
                                        "ColorPlayDesktop", "DisableSaver", "FontArray",
                                        "FontCues", "FontEffects", "FontGoButton", "FontNotes",
                                        "GridSize", "ImageEdit", "ImagePlay", "ShowImageEdit",
                                        "ShowImagePlay", "SnapToGrid", "TileEdit", "TilePlay"}));
    // The text holds the LOGFONT members in order, with the height first, the weight fifth and the
    // face name last. The array font is the bold one of the three, 700 against 400.
    EXPECT_EQ(Font("FontCues"), "-19,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif");
    EXPECT_EQ(Font("FontArray"), "-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif");
    EXPECT_EQ(Font("FontGoButton"), "-13,0,0,0,400,0,0,0,0,1,2,1,34,Arial");
    // The fallback of -1 is no value the page stores, so an entry that was not written cannot be
    // taken for a match. The other tests read their numbers in the same way.
    EXPECT_EQ(Profile().GetProfileInt("Options", "ColorNotes", -1), 0x800000);
    EXPECT_EQ(Profile().GetProfileInt("Options", "TileEdit", -1), 1);
}

TEST_F(DesktopPageTest, ChosenColoursFontsAndImagesAreStored) {
    CPageDesktop& page = OpenDesktop();
    // The page calls this function in place of the colour dialog. The choice is returned through
    // the reference, and true stands for OK. It has to be set before the click that uses it.
    page.m_chooseColor = [](plat::COLORREF& color) {
        color = 0x123456;
        return true;
    };
    page.m_pColor[CPageDesktop::PLAY]->click();
    EXPECT_EQ(page.m_pColor[CPageDesktop::PLAY]->m_crFace, 0x123456u);
    EXPECT_TRUE(page.IsModified());
    // One function serves both font buttons below. The colour comes as a pointer because a font
    // may have none, so it is tested before it is written to.
    page.m_chooseFont = [](plat::LOGFONT& font, plat::COLORREF* color) {
        StringToLogFont(font, "-24,0,0,0,700,1,0,0,0,1,2,1,34,DejaVu Sans");
        if (color) *color = 0x00FF00;
        return true;
    };
    page.m_pFont[CPageDesktop::FONT_NOTES]->click();
    page.m_pFont[CPageDesktop::FONT_CUES]->click();
    // This has to precede the clicks on Browse and the mode buttons: they are disabled until the
    // image is shown, and Qt ignores click() on a disabled button.
    page.m_pShowImage[CPageDesktop::EDIT]->click();
    EXPECT_TRUE(page.m_pImage[CPageDesktop::EDIT]->isEnabled());
    page.m_chooseImage = [](std::string& path) {
        path = "/home/op/stage.png";
        return true;
    };
    page.m_pBrowse[CPageDesktop::EDIT]->click();
    page.m_pMode[CPageDesktop::EDIT][2]->click();
    page.m_pSnap->click();
    EXPECT_TRUE(page.m_pGridSize->isEnabled());
    page.m_pGridSize->setValue(12);
    page.m_pDisableSaver->click();
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("Options", "ColorPlayDesktop", -1), 0x123456);
    EXPECT_EQ(Font("FontNotes"), "-24,0,0,0,700,1,0,0,0,1,2,1,34,DejaVu Sans");
    EXPECT_EQ(Profile().GetProfileInt("Options", "ColorNotes", -1), 0x00FF00);
    EXPECT_EQ(Font("FontCues"), "-24,0,0,0,700,1,0,0,0,1,2,1,34,DejaVu Sans");
    // The cue list font has no colour of its own.
    EXPECT_EQ(Profile().GetProfileInt("Options", "ColorGoButton", -1), 0);
    EXPECT_EQ(Profile().GetProfileString("Options", "ImageEdit", ""), "/home/op/stage.png");
    EXPECT_EQ(Profile().GetProfileInt("Options", "ShowImageEdit", -1), 1);
    EXPECT_EQ(Profile().GetProfileInt("Options", "TileEdit", -1), 2);
    EXPECT_EQ(Profile().GetProfileInt("Options", "SnapToGrid", -1), 1);
    EXPECT_EQ(Profile().GetProfileInt("Options", "GridSize", -1), 12);
    EXPECT_EQ(Profile().GetProfileInt("Options", "DisableSaver", -1), 1);
}

TEST_F(DesktopPageTest, ACancelledDialogChangesNothing) {
    CPageDesktop& page = OpenDesktop();
    // All three functions change the value they are given and then return false. A page that
    // handed over its own member instead of a copy would keep the change and fail below.
    page.m_chooseColor = [](plat::COLORREF& color) {
        color = 0x111111;
        return false;
    };
    page.m_chooseFont = [](plat::LOGFONT& font, plat::COLORREF*) {
        font.lfWeight = 900;
        return false;
    };
    page.m_chooseImage = [](std::string& path) {
        path = "/x.png";
        return false;
    };
    // Browse works only with the image box ticked, but ticking it marks the page as modified. The
    // mark is therefore cleared before the three cancelled dialogs, so that it can only come from
    // them.
    page.m_pShowImage[CPageDesktop::PLAY]->click();
    page.SetModified(false);
    page.m_pColor[CPageDesktop::EDIT]->click();
    page.m_pFont[CPageDesktop::FONT_GO]->click();
    page.m_pBrowse[CPageDesktop::PLAY]->click();
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(page.m_pColor[CPageDesktop::EDIT]->m_crFace, 0xFFFFFFu);
    EXPECT_EQ(page.m_font[CPageDesktop::FONT_GO].lfWeight, 400);
    EXPECT_EQ(page.m_pImage[CPageDesktop::PLAY]->text(), "");
}

TEST_F(DesktopPageTest, ClearingImageDisablesItsControlsButKeepsTheirValues) {
    Profile().WriteProfileInt("Options", "ShowImagePlay", 1);
    Profile().WriteProfileString("Options", "ImagePlay", "/shows/dark.jpg");
    // Differs from the default of 1, so reading 0 after OK proves that the stored choice was kept
    // and not replaced by the default.
    Profile().WriteProfileInt("Options", "TilePlay", 0);
    CPageDesktop& page = OpenDesktop();
    EXPECT_TRUE(page.m_pBrowse[CPageDesktop::PLAY]->isEnabled());
    // The box starts ticked because of the stored 1, so this click clears it.
    page.m_pShowImage[CPageDesktop::PLAY]->click();
    EXPECT_FALSE(page.m_pImage[CPageDesktop::PLAY]->isEnabled());
    EXPECT_FALSE(page.m_pBrowse[CPageDesktop::PLAY]->isEnabled());
    EXPECT_FALSE(page.m_pMode[CPageDesktop::PLAY][0]->isEnabled());
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("Options", "ShowImagePlay", -1), 0);
    EXPECT_EQ(Profile().GetProfileString("Options", "ImagePlay", ""), "/shows/dark.jpg");
    EXPECT_EQ(Profile().GetProfileInt("Options", "TilePlay", -1), 0);
}

TEST_F(DesktopPageTest, AStoredGridSizeOfZeroIsPointedOutAtOnceAndRefused) {
    Profile().WriteProfileInt("Options", "GridSize", 0);
    // Queued before the page is opened, because the message already appears while the page is
    // being shown.
    boxes.Answer(plat::IDOK);
    CPageDesktop& page = OpenDesktop();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 50."});
    // The refusal on OK shows a message of its own and needs a second answer.
    boxes.Answer(plat::IDOK);
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    // The bad grid size holds back the other entries too: the check comes before anything is
    // written, so no half-saved page is left behind.
    EXPECT_FALSE(Stored("Options", "ColorEditDesktop"));
    // 50 is the upper end of the range and still allowed.
    page.m_pGridSize->setValue(50);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("Options", "GridSize", -1), 50);
}

TEST_F(DesktopPageTest, ThePasswordAndColumnColourDialogsMarkThePageOnlyOnOk) {
    CPageDesktop& page = OpenDesktop();
    std::vector<std::string> opened;
    int answer = QDialog::Rejected;
    // Dialogs that would wait for the user go through this handler instead, which notes the title
    // and returns at once. It holds answer by reference, so the later change to Accepted reaches
    // it without a new handler.
    plat::ModalHandler previous = plat::SetModalHandler([&](QDialog& dialog) {
        opened.push_back(dialog.windowTitle().toStdString());
        return answer;
    });
    page.m_pPassword->click();
    page.m_pEffectsColors->click();
    EXPECT_FALSE(page.IsModified());
    answer = QDialog::Accepted;
    page.m_pCuesColors->click();
    EXPECT_TRUE(page.IsModified());
    // Has to be put back before the test ends, since the handler refers to local variables of this
    // function.
    plat::SetModalHandler(std::move(previous));
    EXPECT_EQ(opened.size(), 3u);
}

}  // namespace
}  // namespace optionstest
