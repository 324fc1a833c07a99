#pragma once
// Property sheets: a dialog of tabbed pages with OK, Cancel and Apply (no
// Help: there is no help system). A page is told when it becomes active and
// when it is left, and may refuse to be left (a range check that failed); OK
// and Apply ask every page that was shown to apply its values, Cancel tells
// them to drop them. The sheet never owns its pages: subclasses keep them as
// members (or own them elsewhere) and they must outlive their time in the
// sheet or be removed first. User-interface thread only.
#include <QDialog>
#include <QAbstractSpinBox>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"

class QDialogButtonBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace plat {

// The Apply button's id, for PressButton beside IDOK and IDCANCEL.
constexpr int ID_APPLY_NOW = 0x3021;

class PropertySheet;

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(const std::string& caption = std::string(), QWidget* parent = nullptr);
    ~PropertyPage() override;

    // The tab's text.
    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // Called once, the first time the page is about to become active, before
    // OnSetActive: the page fills its controls.
    virtual void OnInitDialog() {}
    // The page becomes the active one. False refuses: the sheet goes back to
    // the page that was active before (or stays on this one at the start).
    virtual bool OnSetActive() { return true; }
    // The page is about to be left (another tab, OK, Apply). False keeps this
    // page active and the sheet open; a range check that fails returns false.
    virtual bool OnKillActive() { return true; }
    // OK or Apply, for every page that was shown. False keeps the sheet open.
    virtual bool OnApply() { return true; }
    // The sheet closes by OK, after every page applied.
    virtual void OnOK() {}
    // Cancel (or an accepted system close), for every page that was shown:
    // OnReset first, then OnCancel.
    virtual void OnReset() {}
    virtual void OnCancel() {}
    // The sheet window moved (only once the sheet is initialised).
    virtual void OnSheetMoved() {}

    // The Apply button is enabled while any page of the sheet is modified.
    void SetModified(bool modified = true);
    bool IsModified() const { return modified_; }
    // True once OnInitDialog ran (the page was shown at least once).
    bool IsInitialised() const { return initialised_; }
    PropertySheet* GetSheet() const { return sheet_; }

private:
    friend class PropertySheet;
    std::string caption_;
    PropertySheet* sheet_ = nullptr;
    bool modified_ = false;
    bool initialised_ = false;
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit PropertySheet(const std::string& caption, QWidget* parent = nullptr,
                           int startPage = 0);
    ~PropertySheet() override;

    // Pages, in tab order. A page is in at most one sheet.
    void AddPage(PropertyPage* page);
    // Removes the page (by pointer or index) without deleting it; when it was
    // the active page, the page before it (or the first) becomes active.
    void RemovePage(PropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    int GetPageIndex(const PropertyPage* page) const;
    PropertyPage* GetActivePage() const { return GetPage(active_); }
    // -1 while there are no pages or the sheet has not been created.
    int GetActiveIndex() const { return active_; }
    // Leaves the active page (OnKillActive; refused keeps it) and activates
    // the page. Before the sheet is created, sets the page it starts on.
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page);
    // The page shown first; an index that is not smaller than the page count
    // when the sheet is created starts on the first page.
    void SetStartPage(int index) { startPage_ = index; }

    void SetTitle(const std::string& caption);
    // Tabs in several rows: shown as a list of the page captions at the left.
    void EnableStackedTabs(bool stacked);
    bool IsStackedTabs() const { return stacked_; }

    // Runs the sheet modally; IDOK or IDCANCEL.
    int DoModal();
    // Shows the sheet without its own event loop (tests, modeless use).
    void Create();
    // What the button does, as if the user pressed it: IDOK, IDCANCEL or
    // ID_APPLY_NOW. Returns true when the sheet closed.
    bool PressButton(int id);
    // The result of the last run: IDOK, IDCANCEL, or 0 while open.
    int GetResult() const { return result_; }
    bool IsApplyEnabled() const;
    // Set once the sheet window has been created and shown.
    bool IsInitialised() const { return initialised_; }

    // The user asks the window to close (title-bar close, Alt+F4, Escape):
    // when OnSystemClose allows it, it acts as Cancel. Returns true when the
    // sheet closed.
    bool SystemClose();

    // Recomputes the Apply button from the pages' modified marks.
    void UpdateApplyButton();

protected:
    // Called once before the sheet is first shown, after the start page is
    // active.
    virtual void OnInitDialog() {}
    // The Apply button. By default every page that was shown applies and the
    // active page is entered again to show what was applied; true when all
    // applied. A sheet with its own order of applying replaces it.
    virtual bool OnApplyNow();
    // The active page is left (it may refuse), then every page that was
    // shown applies; their modified marks clear. False when one refused.
    bool ApplyAll();
    // False refuses a system close; the sheet stays as it is.
    virtual bool OnSystemClose() { return true; }
    // The sheet window closes (any way); the active page is still known.
    virtual void OnDestroy() {}

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PropertyPage;
    bool OnOkButton();
    bool OnCancelButton();
    bool ActivatePage(int index);
    void ShowIndex(int index);
    void OnTabChosen(int index);
    void Prepare();
    void EndSheet(int result);
    // A page going away on its own: dropped without calling any page.
    void DetachPage(PropertyPage* page);
    void RenameTab(PropertyPage* page);
    std::vector<PropertyPage*> LivePages() const;

    std::vector<QPointer<PropertyPage>> pages_;
    int active_ = -1;
    int startPage_ = 0;
    int result_ = 0;
    bool stacked_ = false;
    bool created_ = false;
    bool initialised_ = false;
    bool closing_ = false;
    QTabBar* tabBar_ = nullptr;
    QListWidget* sideList_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

// Range checks a page calls from OnKillActive (or a dialog before it
// closes). On failure the message says what is allowed, the control gets the
// focus and false comes back, so the page stays open.
bool CheckRange(QWidget* control, long value, long min, long max);
bool CheckRange(QWidget* control, double value, double min, double max);
// The same for what a spin box shows, typed or not: its text must be a whole
// number from `min` to `max` (a spin box alone would quietly keep its last
// good value). On success `value` receives it.
bool CheckSpinRange(QAbstractSpinBox* spin, long min, long max, long& value);

}  // namespace plat
