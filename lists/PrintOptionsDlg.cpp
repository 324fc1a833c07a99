/*
 * Builds a column of check boxes from print flags and writes the ticked state back to the profile
 * on OK. The base class does the work, and the two derived dialogs supply the title, section,
 * defaults and the fields to show. A field number ties everything together: it selects the text,
 * the flag, the box and the profile entry.
 */
#include "lists/PrintOptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/core/Profile.h"

namespace {

// These values index kTexts, CPrintAttributes::Field and kEntries, so their order must stay the
// same as in those tables.
enum Field { TYPE, FILE_NAME, CUE_NUMBER, PATCH, NOTES, SCRIPT_INFO, TRIGGER };

// The box texts by field.
constexpr const char* kTexts[CPrintAttributes::kCount] = {
    "&Type", "&File Name", "&Cue Number", "&Effect Mixer", "&Notes", "&Script Info", "&Triggers"};

}  // namespace

CPrintOptionsDlg::CPrintOptionsDlg(QWidget* parent, const char* title, const char* section,
                                   const CPrintAttributes& defaults,
                                   std::initializer_list<int> fields)
    : QDialog(parent), m_section(section), m_attributes(defaults) {
    setWindowTitle(QString::fromUtf8(title));
    setMinimumWidth(260);  // room for the title
    // Stored values replace the defaults, and entries not in the profile keep them. Nothing is
    // written here, so Cancel leaves the profile as it was.
    m_attributes.Read(section);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Display these attributes:"));
    layout->addWidget(label);
    for (int field : fields) {
        auto* check = new QCheckBox(QString::fromUtf8(kTexts[field]));
        check->setChecked(m_attributes.Field(field) != 0);
        // Boxes are filed by field, not by screen position, so the cues dialog can show
        // SCRIPT_INFO (5) above NOTES (4) and still save each under its own name.
        m_checks[size_t(field)] = check;
        layout->addWidget(check);
        if (label->buddy() == nullptr) label->setBuddy(check);
    }
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept is virtual, so this connection reaches the override below that saves the boxes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CPrintAttributes CPrintOptionsDlg::GetAttributes() const {
    // Starts from the values read at construction, so a flag without a box keeps its value.
    CPrintAttributes attributes = m_attributes;
    for (int i = 0; i < CPrintAttributes::kCount; ++i)
        if (QCheckBox* check = m_checks[size_t(i)]) attributes.Field(i) = check->isChecked() ? 1 : 0;
    return attributes;
}

void CPrintOptionsDlg::accept() {
    // Only the attributes the dialog shows are written.
    CPrintAttributes attributes = GetAttributes();
    plat::Profile& profile = plat::GetProfile();
    for (int i = 0; i < CPrintAttributes::kCount; ++i)
        if (m_checks[size_t(i)] != nullptr)
            profile.WriteProfileInt(m_section, CPrintAttributes::kEntries[size_t(i)],
                                    attributes.Field(i));
    QDialog::accept();
}

CPrintOptionsCuesDlg::CPrintOptionsCuesDlg(QWidget* parent)
    : CPrintOptionsDlg(parent, "Print Options - Cues", CPrintAttributes::kCuesSection,
                       CPrintAttributes::CuesDefaults(),
                       {TYPE, FILE_NAME, CUE_NUMBER, PATCH, SCRIPT_INFO, NOTES, TRIGGER}) {}

CPrintOptionsEffectsDlg::CPrintOptionsEffectsDlg(QWidget* parent)
    : CPrintOptionsDlg(parent, "Print Options - Effects", CPrintAttributes::kEffectsSection,
                       CPrintAttributes::EffectsDefaults(), {TYPE, FILE_NAME, PATCH}) {}
