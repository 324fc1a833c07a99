/*
 * Checks the colour button, the colour list and the two column colour dialogs by drawn pixels,
 * text flags, selections and stored settings. Colours are COLORREF values with red in the lowest
 * byte, so 0x0000FF is red, while qRgb takes red first. The dialog tests that loop over Dialogs()
 * empty the "Options" section before each dialog is made, change a selection or a stored value,
 * and compare what the dialog shows or writes with the expected rows.
 */
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <functional>
#include <memory>

#include "lists/ColorButton.h"
#include "app/ColorComboBox.h"
#include "app/ColumnColorsDlg.h"
#include "platform/ui/QtTestMain.h"
#include "support/Harness.h"

using plat::COLORREF;

namespace {

TEST(ColorButton, EmptyCaptionDrawsFaceAndFrame) {
    const COLORREF face = 0x3060C0;  // blue 0x30, green 0x60, red 0xC0
    struct Case {
        bool pressed;
        plat::BOOL frame;
        QRgb edge;
        QRgb inside;
    };
    // A pressed face is 0xFF minus each channel: 0xC0, 0x60, 0x30 become 0x3F, 0x9F, 0xCF. The
    // pressed edge is white whether m_bFrame is set or not; without a frame the unpressed edge has
    // the face colour.
    const Case cases[] = {
        {false, plat::TRUE, qRgb(0x7F, 0x7F, 0x7F), qRgb(0xC0, 0x60, 0x30)},
        {false, plat::FALSE, qRgb(0xC0, 0x60, 0x30), qRgb(0xC0, 0x60, 0x30)},
        // Pressed: the face inverted, framed in white.
        {true, plat::TRUE, qRgb(0xFF, 0xFF, 0xFF), qRgb(0x3F, 0x9F, 0xCF)},
        {true, plat::FALSE, qRgb(0xFF, 0xFF, 0xFF), qRgb(0x3F, 0x9F, 0xCF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pressed " << c.pressed << " frame " << c.frame);
        CColorButton button;
        button.resize(40, 20);
        button.m_crFace = face;
        button.m_bFrame = c.frame;
        button.setDown(c.pressed);
        QImage image(40, 20, QImage::Format_RGB32);
        // No expected colour is this green, so a pixel the button leaves unpainted fails the test.
        image.fill(Qt::green);
        button.render(&image);
        for (QPoint edge : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 19), QPoint(39, 19),
                            QPoint(20, 0), QPoint(0, 10), QPoint(39, 10), QPoint(20, 19)})
            EXPECT_EQ(image.pixel(edge), c.edge) << edge.x() << "," << edge.y();
        // The first and last points lie one pixel in from the corners (0,0) and (39,19), which
        // holds the frame to a width of one pixel.
        for (QPoint inside : {QPoint(1, 1), QPoint(20, 10), QPoint(38, 18)})
            EXPECT_EQ(image.pixel(inside), c.inside) << inside.x() << "," << inside.y();
    }
}

TEST(ColorButton, StartsAsTheSettingsExpect) {
    CColorButton button;
    EXPECT_EQ(button.m_bFrame, plat::TRUE);
    EXPECT_EQ(button.m_nFormat, 0x810u);
    EXPECT_EQ(button.m_nFontHeight, 14);
    EXPECT_TRUE(button.m_strCaption.empty());
    EXPECT_STREQ(button.m_logFont.lfFaceName, "Arial");
    EXPECT_EQ(button.m_logFont.lfHeight, 0);
    EXPECT_EQ(button.m_logFont.lfWeight, 0);
    EXPECT_EQ(button.m_crFace, plat::ColorRefFromColor(button.palette().color(QPalette::Button)));
}

TEST(ColorButton, CaptionIsDrawnInTheTextColour) {
    CColorButton button;
    button.resize(80, 30);
    button.m_crFace = 0xFFFFFF;
    button.m_crText = 0x0000FF;  // red
    button.m_strCaption = "GO";
    button.m_nFontHeight = 24;
    button.m_nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    QImage image(80, 30, QImage::Format_RGB32);
    button.render(&image);
    int red = 0;
    // The outermost pixels are left out so the frame cannot count. One pixel of pure red is
    // enough, as the glyphs' shape and smoothing depend on the fonts installed.
    for (int y = 1; y < 29; ++y)
        for (int x = 1; x < 79; ++x)
            if (image.pixel(x, y) == qRgb(0xFF, 0, 0)) ++red;
    EXPECT_GT(red, 0);
}

TEST(ColorButton, FormatFlagsMapToTextFlags) {
    // DT_LEFT and DT_TOP are zero, so the first case gets both alignments without naming them.
    // DT_NOPREFIX works in reverse: the second case lacks it and so expects Qt::TextShowMnemonic.
    const std::pair<plat::UINT, int> cases[] = {
        {DT_WORDBREAK | DT_NOPREFIX, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE,
         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP,
         Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip},
        // Vertical placement counts on single lines only.
        {DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS,
         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs},
    };
    for (const auto& [format, flags] : cases)
        EXPECT_EQ(TextFlagsFromFormat(format), flags) << std::hex << format;
}

TEST(ColorComboBox, SelectsTheLastEqualColourElseTheFirst) {
    CColorComboBox combo;
    combo.SelectColor(0x112233);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.GetSelectedColor(), 0u);
    for (COLORREF c : {0x0000FFu, 0x00FF00u, 0x0000FFu, 0xFF0000u}) combo.AddColor(c);
    // 0x0000FF stands at 0 and 2, and the later one wins; 0x123456 is not in the list and gives 0.
    const std::pair<COLORREF, int> cases[] = {
        {0x0000FF, 2}, {0x00FF00, 1}, {0xFF0000, 3}, {0x123456, 0}};
    for (const auto& [color, index] : cases) {
        combo.setCurrentIndex(1);
        combo.SelectColor(color);
        EXPECT_EQ(combo.currentIndex(), index) << std::hex << color;
        EXPECT_EQ(combo.GetItemColor(index), combo.GetSelectedColor());
    }
}

TEST(ColumnColors, OfferTheStandardColoursAndEveryDefault) {
    // The order counts too. 0xA4A0A0, the default of both type rows, is not among the sixteen
    // before it and comes last; the other defaults already are.
    const std::vector<COLORREF> expected = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
        0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0xA4A0A0};
    EXPECT_EQ(ColumnColorChoices(), expected);
}

// One column as its dialog should show it. A row's place in its table is also its form row and
// combo box index.
struct Row {
    const char* label;
    const char* entry;
    COLORREF defaultColor;
};

const Row kCuesRows[] = {
    {"Q &Number", "ColorCuesNumber", 0x800000},
    {"&Status", "ColorCuesStatus", 0x008000},
    {"&Type:", "ColorCuesType", 0xA4A0A0},
    {"Time &Code:", "ColorCuesTimeCode", 0x800080},
    {"&Description:", "ColorCuesDescription", 0x000080},
};
const Row kEffectsRows[] = {
    {"&Type:", "ColorEffectsType", 0xA4A0A0},
    {"&Description:", "ColorEffectsDescription", 0x000080},
};

struct DialogCase {
    const char* caption;
    std::vector<Row> rows;
    // A function, not a ready dialog, so each test can set up the profile before the dialog
    // exists.
    std::function<std::unique_ptr<CColumnColorsDlg>()> make;
};

std::vector<DialogCase> Dialogs() {
    return {
        {"Cues Column Colors",
         {std::begin(kCuesRows), std::end(kCuesRows)},
         [] { return std::make_unique<CCuesColorsDlg>(); }},
        {"Effects Column Colors",
         {std::begin(kEffectsRows), std::end(kEffectsRows)},
         [] { return std::make_unique<CEffectsColorsDlg>(); }},
    };
}

class ColumnColorsDlgTest : public kivtest::HarnessTest {};

TEST_F(ColumnColorsDlgTest, ShowsEachColumnWithItsStoredColour) {
    for (const auto& d : Dialogs()) {
        SCOPED_TRACE(d.caption);
        harness.Profile().DeleteSection("Options");
        // The first column holds a stored colour, the third one that no
        // list offers: that list selects its first item.
        harness.Profile().WriteProfileInt("Options", d.rows[0].entry, 0x00FFFF);
        // The effects dialog has two columns only, so this case is tried on the cues dialog alone.
        if (d.rows.size() > 2)
            harness.Profile().WriteProfileInt("Options", d.rows[2].entry, 0x123456);
        auto dlg = d.make();
        EXPECT_EQ(dlg->windowTitle().toStdString(), d.caption);
        ASSERT_EQ(dlg->GetColumnCount(), int(d.rows.size()));
        auto* form = dlg->findChild<QFormLayout*>();
        ASSERT_NE(form, nullptr);
        for (size_t i = 0; i < d.rows.size(); ++i) {
            SCOPED_TRACE(d.rows[i].entry);
            auto* label =
                qobject_cast<QLabel*>(form->itemAt(int(i), QFormLayout::LabelRole)->widget());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), d.rows[i].label);
            EXPECT_EQ(label->buddy(), dlg->GetComboBox(int(i)));
            const COLORREF shown = dlg->GetComboBox(int(i))->GetSelectedColor();
            if (i == 0)
                EXPECT_EQ(shown, 0x00FFFFu);
            else if (i == 2)
                EXPECT_EQ(dlg->GetComboBox(int(i))->currentIndex(), 0);
            else
                EXPECT_EQ(shown, d.rows[i].defaultColor);
        }
    }
}

TEST_F(ColumnColorsDlgTest, OkWritesEveryColumn) {
    for (const auto& d : Dialogs()) {
        SCOPED_TRACE(d.caption);
        // Without this the five cues entries would still be there in the effects round, and the
        // count of two would fail.
        harness.Profile().DeleteSection("Options");
        auto dlg = d.make();
        dlg->GetComboBox(0)->SelectColor(0xFF00FF);
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(harness.Profile().GetEntries("Options").size(), d.rows.size());
        // Columns left alone are written with their defaults. -1 is no colour, so a missing entry
        // cannot pass for one.
        for (size_t i = 0; i < d.rows.size(); ++i)
            EXPECT_EQ(harness.Profile().GetProfileInt("Options", d.rows[i].entry, -1),
                      i == 0 ? 0xFF00FF : int(d.rows[i].defaultColor))
                << d.rows[i].entry;
    }
}

TEST_F(ColumnColorsDlgTest, OkTakesTheSelectionIntoTheMembers) {
    CCuesColorsDlg dlg;
    EXPECT_EQ(dlg.m_crTimeCode, 0x800080u);
    // This colour has to be one the list offers; for another, SelectColor would take the first
    // item.
    dlg.GetComboBox(CCuesColorsDlg::TIME_CODE)->SelectColor(0x008080);
    dlg.accept();
    EXPECT_EQ(dlg.m_crTimeCode, 0x008080u);
    EXPECT_EQ(dlg.m_crNumber, 0x800000u);
}

TEST_F(ColumnColorsDlgTest, CancelWritesNothing) {
    for (const auto& d : Dialogs()) {
        SCOPED_TRACE(d.caption);
        harness.Profile().DeleteSection("Options");
        auto dlg = d.make();
        // A change is made first so that there is something to throw away; the check also shows
        // that making the dialog stores no defaults.
        dlg->GetComboBox(0)->SelectColor(0xFF00FF);
        dlg->reject();
        EXPECT_TRUE(harness.Profile().GetEntries("Options").empty());
    }
}

}  // namespace
