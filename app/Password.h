#pragma once

#include "ConnectionSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dbu {

// The login dialog: a view. Whoever shows it fills it from the connection
// settings and decides what becomes of its fields.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);

    LoginFields fields() const;
    void setFields(const LoginFields &fields);

    QLineEdit *dbEdit;
    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    QCheckBox *CheckMemory;
    QPushButton *okButton;
    QPushButton *cancelButton;

    // The change handler shared by the three edits.
    void fieldEdited(QLineEdit *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The focus on the first empty edit: the password when the database and
    // the user are filled.
    void focusFirstToType();
    void showEvent(QShowEvent *event) override;
};

} // namespace dbu
