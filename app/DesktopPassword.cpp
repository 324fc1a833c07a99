/*
 * Turns typed passwords into the stored value, checks them against it, and runs the dialogs that
 * change or ask for it. The form of the stored string picks the check: empty means no password, a
 * string starting with kHashPrefix goes to libsodium, and anything else is compared with the
 * output of ScramblePassword. Each dialog reads the stored value once, in its constructor, and
 * checks against that copy.
 */
#include "app/DesktopPassword.h"

#include <sodium.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>

#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"

namespace {

constexpr const char* kSection = "Environment";
constexpr const char* kEntry = "InitializationParameters";
constexpr const char* kHashPrefix = "$argon2";

// Works on single bytes. The cast is needed because toupper is undefined for the negative values
// that bytes above 0x7F have where char is signed.
std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The old scramble's mixing: a key that makes an unprintable character, or
// one of "=[]", leaves the character as it was.
constexpr unsigned char kScrambleConstant = 0x5A;

bool Printable(unsigned char c) {
    if (c == '=' || c == '[' || c == ']') return false;
    return (c >= 0x20 && c < 0x7F) || c >= 0xA1;
}

// XORs with the low eight bits of the key. 'A' (0x41) with key 3 becomes 'B' (0x42); with key 0x7C
// it would become '=' (0x3D), so 'A' is returned.
unsigned char Mix(unsigned char c, unsigned int key) {
    unsigned char x = static_cast<unsigned char>(c ^ (key & 0xFF));
    return Printable(x) ? x : c;
}

QLineEdit* PasswordEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPasswordLength);
    edit->setMinimumWidth(200);
    return edit;
}

// Empties the edit's undo history as well as selecting its text.
void SelectAllFresh(QLineEdit* edit) {
    QString text = edit->text();
    edit->clear();
    edit->setText(text);
    edit->selectAll();
    edit->setFocus();
}

}  // namespace

bool IsDesktopPasswordSet() {
    return !GetStoredDesktopPassword().empty();
}

std::string GetStoredDesktopPassword() {
    return plat::GetProfile().GetProfileString(kSection, kEntry, "");
}

void StoreDesktopPassword(const std::string& value) {
    plat::GetProfile().WriteProfileString(kSection, kEntry, value);
}

std::string HashDesktopPassword(const std::string& text) {
    if (text.empty()) return {};
    // sodium_init may be called repeatedly: it returns 1 when the library is already set up, and
    // only a negative result is a failure.
    if (sodium_init() < 0) return {};
    std::string upper = Upper(text);
    // The string libsodium writes holds a random salt and the cost limits as well as the hash. The
    // same password therefore gives a different string each time, and has to be checked with
    // crypto_pwhash_str_verify, not by comparing strings.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, upper.data(), upper.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hash;
}

// rfind from position 0 looks for the prefix at the start only. An empty value is not scrambled;
// it means that no password is set.
bool IsScrambledPassword(const std::string& stored) {
    return !stored.empty() && stored.rfind(kHashPrefix, 0) != 0;
}

bool CheckDesktopPassword(const std::string& stored, const std::string& text) {
    if (stored.empty()) return text.empty();
    // The scramble has no random part, so the typed text is scrambled the same way and the results
    // are compared; nothing is unscrambled.
    if (IsScrambledPassword(stored)) return ScramblePassword(text) == stored;
    if (sodium_init() < 0) return false;
    // Must match the upper-casing in HashDesktopPassword, or a right password would fail.
    std::string upper = Upper(text);
    return crypto_pwhash_str_verify(stored.c_str(), upper.data(), upper.size()) == 0;
}

// Two chained passes over the upper-case text. Forward, each character is mixed with the length,
// its position and the result before it; backward, with the length, its position and the new
// result after it. The end where a pass starts has no neighbour and takes kScrambleConstant
// instead. "ab" becomes "AB", then "CA" after the forward pass and "AC" after the backward one.
// Stored values depend on this exact order.
std::string ScramblePassword(const std::string& text) {
    const std::string upper = Upper(text);
    std::string result = upper;
    const size_t n = upper.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = Mix(static_cast<unsigned char>(upper[i]), unsigned(n));
        c = i == 0 ? Mix(c, kScrambleConstant)
                   : Mix(Mix(c, unsigned(i)), static_cast<unsigned char>(result[i - 1]));
        result[i] = char(c);
    }
    // With one character the backward pass would apply the same two keys again and could undo the
    // first: "A" becomes "@", and would turn back into "A".
    if (n > 1)
        for (size_t i = n; i-- > 0;) {
            unsigned char c = Mix(static_cast<unsigned char>(result[i]), unsigned(n));
            c = i == n - 1 ? Mix(c, kScrambleConstant)
                           : Mix(Mix(c, unsigned(i)), static_cast<unsigned char>(result[i + 1]));
            result[i] = char(c);
        }
    return result;
}

// ---------------------------------------------------------------------------
// Change Password

CChangePasswordDlg::CChangePasswordDlg(const std::string& description, QWidget* parent)
    : QDialog(parent), m_stored(GetStoredDesktopPassword()) {
    setWindowTitle("Change Password");
    auto* layout = new QVBoxLayout(this);
    m_description = new QLabel(QString::fromStdString(description), this);
    layout->addWidget(m_description);
    auto* grid = new QGridLayout;
    m_currentLabel = new QLabel("&Current Password:", this);
    m_current = PasswordEdit(this);
    m_newLabel = new QLabel("&New Password (leave blank to remove password):", this);
    m_new = PasswordEdit(this);
    m_retypeLabel = new QLabel("&Retype Password:", this);
    m_retype = PasswordEdit(this);
    int row = 0;
    for (auto [label, edit] : {std::pair{m_currentLabel, m_current}, std::pair{m_newLabel, m_new},
                               std::pair{m_retypeLabel, m_retype}}) {
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // With a password set, only the current field is open at first, and typing in it opens the new
    // one. With none set, the new field is open at once. The retype field waits for text in the
    // new one.
    bool set = !m_stored.empty();
    m_currentLabel->setEnabled(set);
    m_current->setEnabled(set);
    m_newLabel->setEnabled(!set);
    m_new->setEnabled(!set);
    m_retypeLabel->setEnabled(false);
    m_retype->setEnabled(false);
    // Tests only that something was typed; whether it is right is decided in OnOK.
    connect(m_current, &QLineEdit::textChanged, this, [this] {
        bool on = !m_current->text().isEmpty();
        m_newLabel->setEnabled(on);
        m_new->setEnabled(on);
    });
    connect(m_new, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
}

void CChangePasswordDlg::UpdateControls() {
    bool on = !m_new->text().isEmpty();
    m_retypeLabel->setEnabled(on);
    m_retype->setEnabled(on);
}

void CChangePasswordDlg::OnOK() {
    std::string current = m_current->text().toStdString();
    std::string typed = m_new->text().toStdString();
    std::string retyped = m_retype->text().toStdString();
    bool currentRight = CheckDesktopPassword(m_stored, current);
    // Two empty new fields match as well, which is how a password is removed. When none was set,
    // the disabled current field is empty and passes the check.
    if (currentRight && Upper(typed) == Upper(retyped)) {
        if (typed.empty()) {
            plat::MessageBox("Password removed.", "KIV", plat::MB_OK | plat::MB_ICONINFORMATION);
            StoreDesktopPassword("");
        } else {
            plat::MessageBox("Password changed.", "KIV", plat::MB_OK | plat::MB_ICONINFORMATION);
            StoreDesktopPassword(HashDesktopPassword(typed));
        }
        accept();
        return;
    }
    plat::MessageBox("Invalid Password", "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    m_new->clear();
    m_retype->clear();
    UpdateControls();
    // When the current password was right, only the new pair has to be typed again; otherwise the
    // current text is selected for retyping.
    if (currentRight) {
        plat::MessageBox("You did not Retype the New password correctly.", "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        m_new->setFocus();
    } else {
        SelectAllFresh(m_current);
    }
}

// Names the base class because this class's reject() calls OnCancel, so a plain reject() would
// recurse without end. Escape and the close button arrive here too, through that override.
void CChangePasswordDlg::OnCancel() {
    // Nothing was changed: Cancel, whether or not a password was set.
    QDialog::reject();
}

// ---------------------------------------------------------------------------
// Enter Edit Desktop Password

CDesktopPasswordDlg::CDesktopPasswordDlg(QWidget* parent)
    : QDialog(parent), m_stored(GetStoredDesktopPassword()) {
    setWindowTitle("Enter Edit Desktop Password");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Enter &password:", this);
    m_password = PasswordEdit(this);
    label->setBuddy(m_password);
    layout->addWidget(label);
    layout->addWidget(m_password);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CDesktopPasswordDlg::OnOK() {
    // Counted before the check, so Tries() includes the successful try: 1 when the first entry is
    // right.
    ++m_nTries;
    std::string typed = m_password->text().toStdString();
    if (CheckDesktopPassword(m_stored, typed)) {
        // An old scrambled value is replaced by a hash once it was entered.
        if (IsScrambledPassword(m_stored)) StoreDesktopPassword(HashDesktopPassword(typed));
        accept();
        return;
    }
    plat::MessageBox("Invalid Password", "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    if (m_nTries >= 3) {
        reject();
        return;
    }
    SelectAllFresh(m_password);
}
