#pragma once
// The edit-desktop password: the way from the play desktop back to the edit
// desktop, and the trigger switch on the play desktop, can be closed with
// it. It is stored in the profile (`Environment`\`InitializationParameters`)
// as a salted, slow hash (Argon2id); empty means no password. Passwords are
// not case-sensitive: the text is taken in upper case before hashing.
//
// A value stored in the old reversible scramble is still accepted: entering
// it correctly replaces it by a hash, and so does the next change.
// User-interface thread only (the hashing takes a moment on purpose).
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// Both dialogs take passwords of at most this many characters.
constexpr int kMaxPasswordLength = 80;

bool IsDesktopPasswordSet();
// The stored value, and storing one (a hash, or empty to remove it).
std::string GetStoredDesktopPassword();
void StoreDesktopPassword(const std::string& value);

// The hash stored for a typed password; empty for an empty password.
std::string HashDesktopPassword(const std::string& text);
// Whether `text` is the password `stored` (a hash or an old scrambled value);
// an empty stored value accepts only an empty text.
bool CheckDesktopPassword(const std::string& stored, const std::string& text);
// Whether `stored` is in the old scrambled form.
bool IsScrambledPassword(const std::string& stored);
// The old reversible scramble, kept only to accept values stored with it.
std::string ScramblePassword(const std::string& text);

// "Change Password": the current password (when one is set), the new one
// (empty removes it) and the new one again.
class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    CChangePasswordDlg(const std::string& description, QWidget* parent = nullptr);

    void OnOK();
    void OnCancel();
    void UpdateControls();

    QLabel* m_description = nullptr;
    QLabel* m_currentLabel = nullptr;
    QLineEdit* m_current = nullptr;
    QLabel* m_newLabel = nullptr;
    QLineEdit* m_new = nullptr;
    QLabel* m_retypeLabel = nullptr;
    QLineEdit* m_retype = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

protected:
    void reject() override { OnCancel(); }

private:
    std::string m_stored;  // read at opening
};

// "Enter Edit Desktop Password": OK means the password was entered
// correctly; the third wrong try ends the dialog as Cancel.
class CDesktopPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDesktopPasswordDlg(QWidget* parent = nullptr);

    void OnOK();
    int Tries() const { return m_nTries; }

    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

private:
    std::string m_stored;  // read at construction
    int m_nTries = 0;
};
