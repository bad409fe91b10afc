#include "RunRecord.h"

#include "engine/ConnectionString.h"
#include "engine/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dbu {

namespace {

// Removes the oldest records of the folder beyond the number kept.
void pruneOldRecords(QDir folder)
{
    const QStringList records =
        folder.entryList({QStringLiteral("dbupdate-*.log")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (qsizetype i = RunRecord::keptRecords; i < records.size(); ++i)
        folder.remove(records[i]);
}

QString newRecordPath(const QDir &folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = folder.filePath(QStringLiteral("dbupdate-%1.log").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("dbupdate-%1-%2.log").arg(stamp).arg(n));
    return path;
}

} // namespace

QString RunRecord::defaultFolder()
{
    // %LOCALAPPDATA%\dbupdate on Windows, $XDG_DATA_HOME/dbupdate
    // (~/.local/share/dbupdate) on Linux.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("dbupdate"));
}

RunRecord RunRecord::open(const QString &path)
{
    RunRecord record;
    QString target = path;
    if (target.isEmpty()) {
        const QDir folder(defaultFolder());
        if (!QDir().mkpath(folder.path())) {
            record.m_error = QStringLiteral("cannot create the folder %1").arg(folder.path());
            return record;
        }
        pruneOldRecords(folder);
        target = newRecordPath(folder);
    }
    record.m_file.setFileName(target);
    // It names the database and every statement sent: the owner's alone.
    if (const QString problem = openPrivate(record.m_file, QIODevice::WriteOnly | QIODevice::Truncate);
        !problem.isEmpty())
        record.m_error = QStringLiteral("cannot write %1: %2").arg(target, problem);
    else if (path.isEmpty())
        pruneOldRecords(QFileInfo(target).dir());
    return record;
}

RunRecord::RunRecord(RunRecord &&other) noexcept { takeFrom(other); }

RunRecord &RunRecord::operator=(RunRecord &&other) noexcept
{
    if (this != &other)
        takeFrom(other);
    return *this;
}

void RunRecord::takeFrom(RunRecord &other)
{
    QMutexLocker lock(&other.m_mutex);
    m_file.close();
    m_file.setFileName(other.m_file.fileName());
    if (other.m_file.isOpen()) {
        other.m_file.close();
        m_file.open(QIODevice::Append);
    }
    m_lines = std::move(other.m_lines);
    m_error = std::move(other.m_error);
}

RunRecord::~RunRecord() = default;

void RunRecord::line(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_lines << text;
    if (m_file.isOpen()) {
        m_file.write((text + u'\n').toUtf8());
        m_file.flush();
    }
}

QStringList RunRecord::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QString maskedDataSource(const QString &dataSource)
{
    return maskedPasswords(dataSource);
}

} // namespace dbu
