#pragma once
// The two Print Options dialogs: which attributes a printed cue list or
// effects list shows. Each reads its section of the profile when it is
// made; OK writes the boxes back, Cancel writes nothing.
//
// User-interface thread only.
#include <QDialog>
#include <array>

#include "lists/PrintAttributes.h"

class QCheckBox;

class CPrintOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // The box of an attribute (a CPrintAttributes field index), null when
    // this dialog does not show it.
    QCheckBox* GetCheck(int field) const { return m_checks[size_t(field)]; }
    // What the boxes say now.
    CPrintAttributes GetAttributes() const;

    void accept() override;

protected:
    // `fields` are the attributes shown, in the dialog's order.
    CPrintOptionsDlg(QWidget* parent, const char* title, const char* section,
                     const CPrintAttributes& defaults, std::initializer_list<int> fields);

private:
    const char* m_section;
    CPrintAttributes m_attributes;
    std::array<QCheckBox*, CPrintAttributes::kCount> m_checks{};
};

// "Print Options - Cues": all seven attributes of section "CuesPrinting".
class CPrintOptionsCuesDlg : public CPrintOptionsDlg {
    Q_OBJECT
public:
    explicit CPrintOptionsCuesDlg(QWidget* parent = nullptr);
};

// "Print Options - Effects": type, file name and mixer of section
// "EffectsPrinting". A profile without a choice yet shows what printing an
// effects list uses then, type included.
class CPrintOptionsEffectsDlg : public CPrintOptionsDlg {
    Q_OBJECT
public:
    explicit CPrintOptionsEffectsDlg(QWidget* parent = nullptr);
};
