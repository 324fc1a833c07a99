#pragma once
// The "Tools" page: edits a copy of the external tools, loaded from the
// settings, and writes it back on OK or Apply when the page was shown. It is
// a page of the Options sheet and the only page of the Customize sheet.
// After it stored, the main window reloads its own list, so the Tools menu
// shows the new one. User-interface thread only.
#include "app/OptionsPage.h"
#include "app/Tools.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CPageTools : public COptionsPage {
    Q_OBJECT
public:
    static constexpr int kMaxMenuText = 25;
    static constexpr int kMaxText = 255;

    explicit CPageTools(QWidget* parent = nullptr);

    void LoadSettings() override { m_tools.Load(); }
    bool SaveSettings() override;
    bool CheckControls() override;
    void OnInitDialog() override;

    void FillList();
    void OnSelChangeList();
    void EnableButtons();
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();

    CTools& GetTools() { return m_tools; }

    QListWidget* m_pList;
    QLineEdit* m_pMenuText;
    QLineEdit* m_pCommand;
    QLineEdit* m_pArguments;
    QLineEdit* m_pDirectory;
    QCheckBox* m_pAsk;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
    QPushButton* m_pUp;
    QPushButton* m_pDown;

private:
    CToolItem* Selected() const;
    void Select(int index);
    void OnMenuTextEdited();

    CTools m_tools;
    bool m_bFilling = false;
};

// The Customize sheet (Tools > Customize): the Tools page alone.
class CCustomizeSheet : public plat::PropertySheet {
    Q_OBJECT
public:
    explicit CCustomizeSheet(const std::string& caption = "Customize", QWidget* parent = nullptr,
                             int firstPage = 0);
    ~CCustomizeSheet() override;
    CPageTools& GetToolsPage() { return m_pageTools; }

private:
    CPageTools m_pageTools;
};
