#pragma once
// The Arguments dialog an external tool that asks for arguments opens: one
// line of at most 255 characters. The caller fills m_strArguments and reads
// it after OK.
// User-interface thread only.
#include <QDialog>
#include <string>

class QLineEdit;

class CArgumentsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 255;

    explicit CArgumentsDlg(QWidget* parent = nullptr, const std::string& arguments = {});

    QLineEdit* GetEdit() const { return m_pEdit; }

    std::string m_strArguments;

public slots:
    void accept() override;

private:
    QLineEdit* m_pEdit;
};
