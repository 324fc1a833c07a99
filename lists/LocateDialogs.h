#pragma once
// The dialogs the Locate Files command runs, behind one replaceable table so
// that tests answer them. User-interface thread only.
#include <functional>
#include <string>
#include <vector>

class QWidget;

struct LocateDialogs {
    // The Missing Files dialog: IDOK (Locate), CMissingFilesDlg::kAutoLocate or IDCANCEL.
    std::function<int(const std::vector<std::string>& missing)> missingFiles;
    // The Locate File dialog for one name: IDOK with the chosen path,
    // CLocateFileDlg::kSkip or IDCANCEL.
    std::function<int(const std::string& name, std::string& chosen)> locateFile;
    // The Locate Files dialog: IDOK with a result per missing path (found
    // path or empty), or IDCANCEL.
    std::function<int(const std::vector<std::string>& missing, std::vector<std::string>& results)>
        locateFiles;
};

// The dialogs in use: the real ones unless a test put others.
const LocateDialogs& GetLocateDialogs();
// Null puts the real ones back.
void SetLocateDialogs(const LocateDialogs* dialogs);
