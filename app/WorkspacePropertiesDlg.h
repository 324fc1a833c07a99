#pragma once
// The Workspace Properties dialog: the workspace's path and one line per
// open document, shown and nothing more (OK only).
// User-interface thread only.
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

class CWorkspacePropertiesDlg : public QDialog {
    Q_OBJECT
public:
    CWorkspacePropertiesDlg(const std::string& path, const std::vector<std::string>& documents,
                            QWidget* parent = nullptr);

    QLabel* GetPathLabel() const { return m_pPath; }
    QListWidget* GetDocumentList() const { return m_pDocuments; }

    std::string m_strPath;
    std::vector<std::string> m_documents;

private:
    QLabel* m_pPath;
    QListWidget* m_pDocuments;
};
