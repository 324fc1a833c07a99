#pragma once
// What the Locate File and Locate Files dialogs share: the place to search
// ("Look in:" with the folders a file is likely under, "Browse...", the
// folder, "Include subfolders"), the `LocateFile` settings, and the worker
// thread that searches while the dialog stays responsive.
//
// The worker never touches a widget: what it has to show is queued to the
// user-interface thread (Post), where the dialog's own object runs it. The
// stop request is atomic. While a search runs the dialog cannot close (OK,
// Cancel, Escape and the close box are refused) and "Find Now" cannot start
// a second one; the dialog joins its worker before it goes.
//
// Threading: the dialog on the user-interface thread; Work() on the worker.
#include <QDialog>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CLocateSearchDlg : public QDialog {
    Q_OBJECT
public:
    ~CLocateSearchDlg() override;

    // The places offered under "Look in:": the home folder, the root and the
    // mounted media, each as "name (folder)".
    static std::vector<std::string> Places();
    // The folder of a place item: the text in its last parentheses, else the item.
    static std::string PlaceFolder(const std::string& item);

    bool IsSearching() const { return m_bSearching.load(); }
    // Waits for the running search to end and shows what it queued (tests).
    void WaitForSearch();
    // Asks for a folder ("Choose Folder"); replaceable in tests.
    std::function<bool(std::string& folder)> browseFolder;

    // Settings as the dialog holds them.
    std::string m_strDrive;
    std::string m_strDirectory;
    bool m_bIncludeSubfolders = true;

    // Controls the tests reach.
    QComboBox* m_placeList = nullptr;
    QLabel* m_folderText = nullptr;
    QCheckBox* m_subfolders = nullptr;
    QPushButton* m_findNow = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_searchText = nullptr;  // the folder being searched, or a result

    void FindNow();
    void Stop();
    // Refused while a search runs.
    void done(int result) override;

protected:
    CLocateSearchDlg(const char* title, QWidget* parent);
    // The place row of the layout (list, browse, folder, subfolders).
    void BuildPlaceControls();
    // Where a search starts: the folder, else the place's folder, else home.
    std::string StartFolder() const;
    // Writes the `LocateFile` settings (on OK only).
    void SaveSettings() const;
    // Runs on the worker thread.
    virtual void Work() = 0;
    // Before the worker starts, on the user-interface thread.
    virtual void PrepareSearch() {}
    // Enables the controls for the state (searching or not).
    virtual void UpdateControls() = 0;
    // Stops the search and waits for the worker: every derived destructor
    // calls it first, since the worker runs the derived Work().
    void EndSearch();
    // Queues `f` to the user-interface thread, to run while this dialog lives.
    void Post(std::function<void()> f);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    std::atomic<bool> m_bSearching{false};

private:
    void OnPlaceChosen(int index);
    void OnBrowse();
    void OnSearchEnded();
    void JoinWorker();

    std::thread m_worker;
};
