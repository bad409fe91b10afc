// The statement journal next to a dump: what the stand-in received, one line
// a statement, for tests and the demo to read; never the password.

#include "emulator/storage/Journal.h"

#include "engine/PrivateFile.h"

#include <QFile>
#include <QRegularExpression>

namespace dbu::emulator {

QString journalText(const QString &text)
{
    static const QRegularExpression secret(QStringLiteral("(IDENTIFIED\\s+BY\\s+)(\"[^\"]*\"?|\\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    t.replace(secret, QStringLiteral("\\1***"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\n', u' ');
    t.replace(u'\r', u' ');
    return t;
}

void Journal::append(const QString &line)
{
    // The journal is a record for tests and support; a failure to write it
    // must not fail the statement itself.
    // It holds every statement with its literals: the owner's alone. The
    // access is set with the session's first line, not again with each
    // (unless the file has gone meanwhile and is made anew).
    QFile file(m_path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    const bool opened = m_madePrivate && file.exists() ? file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                      : openPrivate(file, mode).isEmpty();
    if (!opened)
        return;
    m_madePrivate = true;
    file.write((journalText(line) + u'\n').toUtf8());
}

} // namespace dbu::emulator
