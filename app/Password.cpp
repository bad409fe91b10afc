#include "Password.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace dbu {

namespace {

// Shows every character of the password as '*', at once.
class AsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont dialogFont(bool italic)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setItalic(italic);
    return font;
}

} // namespace

PasswordDialog::PasswordDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Подключение к БД"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(209, 213);
    setFont(dialogFont(false));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    const auto edit = [this](const QString &hint, int top) {
        auto *e = new QLineEdit(this);
        e->setGeometry(8, top, 193, 24);
        e->setPlaceholderText(hint);
        e->setFont(dialogFont(true));
        connect(e, &QLineEdit::textChanged, this, [this, e] { fieldEdited(e); });
        return e;
    };
    dbEdit = edit(QStringLiteral("База данных"), 8);
    userEdit = edit(QStringLiteral("Пользователь"), 54);
    passwordEdit = edit(QStringLiteral("Пароль"), 84);
    passwordEdit->setEchoMode(QLineEdit::Password);
    auto *asterisks = new AsteriskStyle;
    asterisks->setParent(this);
    passwordEdit->setStyle(asterisks);

    CheckMemory = new QCheckBox(QStringLiteral("Запомнить пароль"), this);
    CheckMemory->setGeometry(8, 128, 193, 17);

    const auto button = [this](const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setGeometry(left, 168, 75, 25);
        // Neither button answers Enter on its own.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    okButton = button(QStringLiteral("Ok"), 8);
    cancelButton = button(QStringLiteral("Отмена"), 126);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(dbEdit, userEdit);
    setTabOrder(userEdit, passwordEdit);
    setTabOrder(passwordEdit, CheckMemory);
    setTabOrder(CheckMemory, okButton);
    setTabOrder(okButton, cancelButton);
    focusFirstToType();

    okButton->setEnabled(false);
}

LoginFields PasswordDialog::fields() const
{
    return {dbEdit->text(), userEdit->text(), passwordEdit->text(), CheckMemory->isChecked()};
}

void PasswordDialog::setFields(const LoginFields &fields)
{
    passwordEdit->setText(fields.password);
    userEdit->setText(fields.user);
    dbEdit->setText(fields.database);
    CheckMemory->setChecked(fields.remember);
    focusFirstToType();
}

void PasswordDialog::focusFirstToType()
{
    // Typing then never replaces a stored database or user.
    QLineEdit *first = passwordEdit;
    if (dbEdit->text().isEmpty())
        first = dbEdit;
    else if (userEdit->text().isEmpty())
        first = userEdit;
    first->setFocus();
}

void PasswordDialog::fieldEdited(QLineEdit *sender)
{
    sender->setFont(dialogFont(sender->text().isEmpty()));
    okButton->setEnabled(!dbEdit->text().isEmpty() && !userEdit->text().isEmpty() &&
                         !passwordEdit->text().isEmpty());
}

void PasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Escape does not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PasswordDialog::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

} // namespace dbu
