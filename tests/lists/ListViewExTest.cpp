/*
 * Checks how list text is shortened to fit its column and how rows are selected, focused and hit.
 * The fitting is tested on font metrics alone, without a view, by comparing each result with the
 * next longer one. The selection test fills a view with four rows and goes through single
 * selection first, then switches the same view to multiple selection.
 */
#include <QFontMetrics>

#include "CuesViewFixture.h"
#include "lists/ListViewEx.h"

namespace {

class ListViewEx : public kivtest::QtTest {};

TEST_F(ListViewEx, TextWiderThanItsColumnEndsInDotsAndKeepsOneCharacter) {
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Thunder and lightning");
    const int full = metrics.horizontalAdvance(text);
    struct Case {
        int width;
        int margin;
        bool shortened;
    };
    // The text and its margin may fill the column exactly; one pixel less shortens it. In the last
    // case the column is narrower than its margin, so nothing fits and one character with dots
    // remains.
    const Case cases[] = {
        {full + 12, 12, false}, {full + 11, 12, true}, {full / 2, 12, true}, {3, 4, true}};
    for (const Case& c : cases) {
        bool shortened = false;
        QString shown = CListViewEx::FitTextToColumn(metrics, text, c.width, c.margin, &shortened);
        EXPECT_EQ(shortened, c.shortened) << c.width;
        if (!c.shortened) {
            EXPECT_EQ(shown, text);
            continue;
        }
        ASSERT_TRUE(shown.endsWith("...")) << shown.toStdString();
        EXPECT_GE(shown.size(), 4);
        EXPECT_TRUE(text.startsWith(shown.chopped(3)));
        // The longest head that fits, unless only one character is left.
        if (shown.size() > 4) {
            EXPECT_LE(metrics.horizontalAdvance(shown) + c.margin, c.width);
        }
        // The head is shown without its three dots, so size() - 2 takes one character more, and
        // that must no longer fit.
        QString longer = text.left(shown.size() - 2) + "...";
        EXPECT_GT(metrics.horizontalAdvance(longer) + c.margin, c.width);
    }
    EXPECT_EQ(CListViewEx::FitTextToColumn(metrics, QString(), 1, 12), QString());
}

class ListViewExSelection : public cuesviewtest::CuesViewTest {};

TEST_F(ListViewExSelection, SelectionOperationsActOnRows) {
    for (int i = 0; i < 4; ++i) AddProbe(std::to_string(i + 1), "cue");
    Open();
    EXPECT_EQ(view->SelectAndFocus(0), 0);
    EXPECT_EQ(view->SelectAndFocus(99), 0) << "failure and row 0 look alike";
    EXPECT_EQ(view->SelectAndFocus(3), 3);
    // Single selection: the last row alone.
    EXPECT_EQ(view->GetFirstSelected(), 3);
    EXPECT_EQ(view->GetNextSelected(3), -1);
    EXPECT_EQ(view->GetFocusedItem(), 3);
    view->ClearSelection();
    EXPECT_EQ(view->GetFirstSelected(), -1);
    EXPECT_EQ(view->GetFocusedItem(), -1);

    // Rows 1 and 3 can be selected together only once single selection is off.
    view->SetSingleSelection(false);
    const int rows[] = {1, 3};
    EXPECT_EQ(view->SelectItems(rows, 2), 2);
    EXPECT_EQ(view->GetFirstSelected(), 1);
    EXPECT_EQ(view->GetNextSelected(1), 3);
    EXPECT_EQ(view->GetNextSelected(3), -1);
    EXPECT_EQ(view->HitTestRow(RowPoint(2)), 2);
    EXPECT_EQ(view->HitTestRow(QPoint(5, 10000)), -1);
}

}  // namespace
