#include "Dialogs.h"

#include "Password.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <functional>

namespace dbu {

namespace {

void onGuiThread(const std::function<void()> &call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        call();
    else
        QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

} // namespace

void printError(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(stderr);
}

bool WidgetDialogs::askLogin(LoginFields &fields)
{
    PasswordDialog dialog;
    dialog.setFields(fields);
    const bool ok = dialog.exec() == QDialog::Accepted;
    fields = dialog.fields();
    return ok;
}

void WidgetDialogs::messageBox(Icon icon, const QString &caption, const QString &text, const QString &details)
{
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok);
    // Database messages may hold anything; never let them render as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    box.exec();
}

bool UnattendedDialogs::askLogin(LoginFields &)
{
    printError(QStringLiteral("dbupdate: \"Подключение к БД\" needs an answer and there is no display: cancelled"));
    return false;
}

// The details are left out: what they hold (a database's message) reaches
// stderr on its own in unattended runs.
void UnattendedDialogs::messageBox(Icon, const QString &caption, const QString &text, const QString &)
{
    printError(QStringLiteral("%1: %2").arg(caption, text));
}

bool GuiThreadDialogs::askLogin(LoginFields &fields)
{
    bool ok = false;
    onGuiThread([&] { ok = m_dialogs.askLogin(fields); });
    return ok;
}

void GuiThreadDialogs::messageBox(Icon icon, const QString &caption, const QString &text, const QString &details)
{
    onGuiThread([&] { m_dialogs.messageBox(icon, caption, text, details); });
}

} // namespace dbu
