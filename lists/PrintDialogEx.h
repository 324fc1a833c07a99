#pragma once
// The print dialog of the list views: the printer dialog with an
// "&Options..." button that opens the Print Options of the list's kind
// (the dialog stays open). The section name tells the kind:
// "EffectsPrinting" opens the effects options, anything else the cues
// options.
//
// User-interface thread only.
#include <QPrintDialog>
#include <string>

class QPushButton;

class CPrintDialogEx : public QPrintDialog {
    Q_OBJECT
public:
    // Made for printing: no selection and no page range (every page prints),
    // pages 1 to 65535; copies go to the printer.
    CPrintDialogEx(QPrinter* printer, QWidget* parent, std::string section);

    const std::string& GetSection() const { return m_strSection; }
    QPushButton* GetOptionsButton() const { return m_pOptions; }

    // The Options button: the Print Options dialog of the section, modal.
    void OnOptions();

private:
    std::string m_strSection;
    QPushButton* m_pOptions = nullptr;
};
