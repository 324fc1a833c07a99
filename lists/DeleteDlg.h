#pragma once
// The Delete question asked once per item of a deletion: "Delete <name>?"
// with Yes, Yes to All, No and Cancel. Yes to All is offered only when
// more than one item is being deleted; after it the caller stops asking.
// The dialog's result is IDOK (Yes), ID_YES_TO_ALL, ID_NO or IDCANCEL.
// User-interface thread only.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class CDeleteDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int ID_YES_TO_ALL = 1084;
    static constexpr int ID_NO = 1085;

    // `detail`, when not empty, follows the question on its own lines (the
    // rows the deletion takes along).
    CDeleteDlg(const std::string& name, int count, QWidget* parent = nullptr,
               const std::string& detail = {});

    // Shows the dialog modally (tests answer it through plat::ExecModal's
    // handler) and returns one of the four results.
    int DoModal();

    QPushButton* GetYesButton() const { return m_pYes; }
    QPushButton* GetYesToAllButton() const { return m_pYesToAll; }
    QPushButton* GetNoButton() const { return m_pNo; }
    QPushButton* GetCancelButton() const { return m_pCancel; }
    std::string GetPrompt() const;

    std::string m_strPrompt;
    int m_nCount = 0;

private:
    QLabel* m_pPrompt;
    QPushButton* m_pYes;
    QPushButton* m_pYesToAll;
    QPushButton* m_pNo;
    QPushButton* m_pCancel;
};
