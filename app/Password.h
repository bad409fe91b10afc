#pragma once

#include "ConnectionSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dbu {

// The login dialog: a view. Whoever shows it fills it from the connection
// settings and decides what becomes of its fields.
class TFormPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormPassword(QWidget *parent = nullptr);

    LoginFields fields() const;
    void setFields(const LoginFields &fields);

    QLineEdit *EditDb;
    QLineEdit *EditUser;
    QLineEdit *EditPassword;
    QCheckBox *CheckMemory;
    QPushButton *ButtonOk;
    QPushButton *ButtonCancel;

    // The change handler shared by the three edits.
    void EditDbChange(QLineEdit *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

};

} // namespace dbu
