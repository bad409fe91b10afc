/*
 * Makes a temporary folder named after this process and sweeps up such folders left by processes
 * that have ended. The name is the only link between the two: the constructor writes the process
 * number into it and the sweep reads it back. The name template and the pattern must therefore
 * change together.
 */
#include "WorkFolder.h"

#include "engine/DbError.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace dbu::rehearsal {

namespace {

const QString prefix = QStringLiteral("dbupdate-rehearsal-");

// "dbupdate-rehearsal-<process>-" and QTemporaryDir's six characters.
const QRegularExpression &workFolderName()
{
    // "dbupdate-rehearsal-4711-a1B2c3" captures 4711. The captured number is never 0, and its ten
    // digits at most fit a qint64.
    static const QRegularExpression name(QStringLiteral("^dbupdate-rehearsal-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
    return name;
}

} // namespace

WorkFolder::WorkFolder()
    : m_dir(QDir(QDir::tempPath())
                .filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX")))
{
    if (!m_dir.isValid())
        throw DbError(QStringLiteral("No temporary folder for the rehearsal: %1").arg(m_dir.errorString()));
}

int removeAbandonedWorkFolders(const QString &root)
{
    const qint64 self = QCoreApplication::applicationPid();
    int removed = 0;
    const QDir folder(root);
    // Only a coarse filter: the pattern below decides.
    const QStringList names = folder.entryList({prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                     QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = workFolderName().match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        const QString path = folder.filePath(name);
        // A number that another process has taken over keeps its folder until a later sweep.
        if (pid == self || system::processRuns(pid) || !system::isOwnFolder(path))
            continue;
        // Qt removes a link found inside as a link, never what it points to.
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace dbu::rehearsal
