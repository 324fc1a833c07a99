#pragma once
// The About box: the program's icon, what it is for and its version line
// ("KIV 5.20d Build 2").
// User-interface thread only.
#include <QDialog>
#include <string>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // The program's version as its version record writes it, and the
    // release letter.
    static constexpr const char* kProductVersion = "5,20,2";
    static constexpr const char* kReleaseLetter = "d";

    explicit CAboutDlg(QWidget* parent = nullptr);

    // "<title> <major>.<minor><letter> Build <build>" from the comma-separated
    // version text; missing fields are left empty.
    static std::string VersionLine(const std::string& title, const std::string& productVersion,
                                   const std::string& releaseLetter);

    QLabel* GetVersionLabel() const { return m_pVersion; }

    std::string m_strVersion;

private:
    QLabel* m_pVersion;
};
