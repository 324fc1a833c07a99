#pragma once
// A cue list document shown in the real cue list view inside a bare frame
// with the cue list's status panes, on the harness (manual clock, in-memory
// profile). Cues are probe effects that play without a device.
#include <QHeaderView>
#include <QTest>
#include <memory>
#include <string>

#include "CuesDocFixture.h"
#include "lists/CuesViewModel.h"
#include "platform/ui/ControlBars.h"
#include "support/Harness.h"

namespace cuesviewtest {

using liststest::ProbeEffect;

// Records what an update handler asked for.
class RecordingCmdUI : public plat::CmdUI {
public:
    void Enable(bool on) override { enabled = on; }
    void SetText(const std::string& value) override { text = value; }
    void SetRadio(bool on) override { radio = on; }
    bool enabled = true;
    bool radio = false;
    std::string text;
};

class CuesViewTest : public kivtest::QtTest {
protected:
    CuesViewTest() {
        harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", 0);
        // Checked where a test asks for it: the check refreshes and cues again.
        harness.Profile().WriteProfileInt("Settings", "ShowIntegrity", 0);
        SetCurrentDesktop(DESKTOP_EDIT);
        doc = std::make_unique<CCuesDoc>();
        doc->m_bAutoDelete = false;
        frame = std::make_unique<plat::FrameWnd>();
        auto* bar = new plat::StatusBar;
        bar->SetIndicators(
            {plat::ID_SEPARATOR, ID_INDICATOR_CUE_NUMBER, ID_INDICATOR_SCRIPT, ID_INDICATOR_PATCH},
            {"", "Q999.99", "I-22-100", "Not Patched"});
        frame->SetStatusBar(bar);
        view = new CCuesView;
        frame->SetView(view);
        frame->resize(640, 400);
    }
    ~CuesViewTest() override {
        view->DetachFromDocument();
        frame.reset();
        doc.reset();
        SetCurrentDesktop(DESKTOP_EDIT);
        ProcessEvents();
    }

    // Adds the rows (before the end-of-show row), then shows the view.
    ProbeEffect* AddProbe(const std::string& number, const std::string& description,
                          int lengthMs = 60000) {
        auto ownedProbe = std::make_unique<ProbeEffect>();
        auto* probe = ownedProbe.get();
        probe->m_strCueNumber = number;
        probe->m_strDescription = description;
        probe->m_nLength = lengthMs;
        EXPECT_GE(doc->GetList()->InsertEffect(doc->GetEndIndex(), std::move(ownedProbe)), 0);
        return probe;
    }
    CEffect* AddRow(int type, const std::string& number = "") {
        std::unique_ptr<CEffect> ownedE = doc->GetList()->CreateEffect(type);
        CEffect* e = ownedE.get();
        if (!e) return nullptr;
        e->m_strCueNumber = number;
        EXPECT_GE(doc->GetList()->InsertEffect(doc->GetEndIndex(), std::move(ownedE)), 0);
        return e;
    }
    void Open() {
        doc->AddView(view);
        view->OnInitialUpdate();
        frame->show();
        harness.Pump();
        ProcessEvents();
    }

    plat::ItemView* List() { return view->GetListCtrl(); }
    QString Cell(int row, int column) {
        return view->GetRowsModel()->index(row, column).data().toString();
    }
    // The centre of a row's first shown cell, in viewport coordinates.
    QPoint RowPoint(int row) {
        return List()->visualRect(view->GetRowsModel()->index(row, 0)).center();
    }
    void ClickRow(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(row));
        harness.Pump();
    }
    void Command(plat::UINT id) {
        EXPECT_TRUE(view->OnCmdMsg(id, plat::CN_COMMAND, nullptr)) << id;
        harness.Pump();
    }
    RecordingCmdUI Update(plat::UINT id) {
        RecordingCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        return ui;
    }
    std::string PaneText(int pane) { return frame->GetStatusBar()->GetPaneText(pane); }

    kivtest::Harness harness;
    std::unique_ptr<CCuesDoc> doc;
    std::unique_ptr<plat::FrameWnd> frame;
    CCuesView* view = nullptr;  // owned by the frame
};

}  // namespace cuesviewtest
