#include "RunRecord.h"

#include "CommandLine.h"
#include "Dialogs.h"
#include "LocalFiles.h"
#include "engine/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace dbu {

namespace {

// Only names of exactly this pattern are the program's own records.
bool isRecordName(const QString &name)
{
    static const QRegularExpression own(QStringLiteral("^dbupdate-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.log$"));
    return own.match(name).hasMatch();
}

// Removes the oldest records of the folder beyond the number kept.
void pruneOldRecords(QDir folder)
{
    QStringList records = folder.entryList({QStringLiteral("dbupdate-*.log")}, QDir::Files | QDir::NoSymLinks,
                                           QDir::Name | QDir::Reversed);
    records.removeIf([](const QString &name) { return !isRecordName(name); });
    for (qsizetype i = RunRecord::keptRecords; i < records.size(); ++i)
        folder.remove(records[i]);
}

// A new file named after the current time; when two runs meet in one
// millisecond, the later takes the next, so every name keeps the pattern.
std::unique_ptr<QFile> createNewRecord(const QDir &folder, QString &error)
{
    QDateTime at = QDateTime::currentDateTime();
    for (int attempt = 0; attempt < 1000; ++attempt, at = at.addMSecs(1)) {
        const QString name = QStringLiteral("dbupdate-%1.log").arg(at.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
        auto file = std::make_unique<QFile>(folder.filePath(name));
        if (file->exists())
            continue;
        // It names the database and every statement sent: the owner's alone.
        const QString problem = openPrivate(*file, QIODevice::WriteOnly | QIODevice::NewOnly);
        if (problem.isEmpty())
            return file;
        error = QStringLiteral("cannot write %1: %2").arg(file->fileName(), problem);
        return nullptr;
    }
    error = QStringLiteral("no free name for a new record in %1").arg(folder.path());
    return nullptr;
}

bool isRecordFirstLine(const QByteArray &line)
{
    static const QRegularExpression first(QStringLiteral("^dbupdate \\S+, run record\\r?\\n?$"));
    return first.match(QString::fromUtf8(line)).hasMatch();
}

} // namespace

QString RunRecord::defaultFolder()
{
    // %LOCALAPPDATA%\dbupdate on Windows, $XDG_DATA_HOME/dbupdate
    // (~/.local/share/dbupdate) on Linux.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("dbupdate"));
}

QString RunRecord::firstLine()
{
    return versionText() + QStringLiteral(", run record");
}

RunRecord RunRecord::open(const QString &path, const QList<KeptFile> &kept)
{
    RunRecord record;
    if (path.isEmpty()) {
        const QDir folder(defaultFolder());
        if (!QDir().mkpath(folder.path())) {
            record.m_error = QStringLiteral("cannot create the folder %1").arg(folder.path());
            return record;
        }
        pruneOldRecords(folder);
        record.m_file = createNewRecord(folder, record.m_error);
        record.m_regular = true;
        if (record.m_file) {
            record.m_path = record.m_file->fileName();
            pruneOldRecords(folder);
        }
        return record;
    }

    const auto refuse = [&](const QString &why) {
        record.m_refusal = QStringLiteral("--log %1: %2").arg(path, why);
        return std::move(record);
    };
    const auto keptOne = [&](const KeptFile &k) {
        return refuse(QStringLiteral("it is %1 (%2), which a run record would replace; name a file of its own")
                          .arg(k.what, k.path));
    };
    if (QFileInfo(path).isDir())
        return refuse(QStringLiteral("it is a folder; name a file"));
    if (const std::optional<KeptFile> k = sameFileAmong(path, kept))
        return keptOne(*k);

    // The file is checked once open, so that what is checked is what is
    // written, whatever replaces the name meanwhile; an existing one (but a
    // pipe) is never opened for writing alone, which would leave it unread.
    // A file that cannot be written is refused before the run as well: the
    // run a user asked to record must not go on without its record.
    auto file = std::make_unique<QFile>(path);
    const QString createProblem = localfiles::createNew(*file);
    const bool created = createProblem.isEmpty();
    if (!created) {
        // Nothing there (not even a link): the creation's reason is the one,
        // a missing folder or one not writable.
        const QFileInfo there(path);
        if (!there.exists() && !there.isSymLink())
            return refuse(QStringLiteral("cannot create it: ") + createProblem);
        if (const QString problem = localfiles::openExistingForWriting(*file); !problem.isEmpty())
            return refuse(QStringLiteral("cannot write it: ") + problem);
    }
    const std::optional<localfiles::Facts> facts = localfiles::factsOf(*file);
    const bool regular = facts && facts->kind == localfiles::Facts::Kind::Regular;
    const std::optional<KeptFile> k = facts ? sameFileAmong(*facts, kept) : std::nullopt;
    if (k || (facts && facts->kind == localfiles::Facts::Kind::Disk) ||
        (!created && regular && facts->size > 0 && !isRecordFirstLine(file->readLine(512)))) {
        file->close();
        if (created) // the empty file just made, which another name stands for
            QFile::remove(path);
        if (k)
            return keptOne(*k);
        if (!regular)
            return refuse(QStringLiteral("it is a disk device; name a file"));
        return refuse(QStringLiteral("the file exists and is not a run record of dbupdate, so it is left as it "
                                     "is; name a new file, an empty one or an earlier run record"));
    }
    if (!created && regular && (!file->resize(0) || !file->seek(0)))
        return refuse(QStringLiteral("cannot write it: ") + file->errorString());
    // A new file is the owner's from its creation; an existing one is made so
    // once it is taken.
    if (const QString problem = restrictToOwner(*file); !problem.isEmpty())
        return refuse(QStringLiteral("cannot write it: ") + problem);
    // A device or a pipe (/dev/null, a terminal) is written as it is.
    record.m_regular = regular;
    record.m_file = std::move(file);
    record.m_path = path;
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
    m_file = std::move(other.m_file);
    m_path = std::move(other.m_path);
    m_regular = other.m_regular;
    m_lines = std::move(other.m_lines);
    m_refusal = std::move(other.m_refusal);
    m_error = std::move(other.m_error);
    m_writeFailure = std::move(other.m_writeFailure);
    m_ended = other.m_ended;
}

RunRecord::~RunRecord() = default;

bool RunRecord::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file && m_file->isOpen();
}

QString RunRecord::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_path : QString();
}

void RunRecord::noteWriteFailure(const QString &reason)
{
    m_writeFailure = reason;
    printError(QStringLiteral("dbupdate: warning: the run record %1 could not be written: %2")
                   .arg(m_path, reason));
}

void RunRecord::line(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_lines << text;
    // After a failed write the file keeps what it has: a record with a gap
    // would read as complete.
    if (!m_file || !m_writeFailure.isEmpty())
        return;
    const QByteArray bytes = (text + u'\n').toUtf8();
    if (m_file->write(bytes) != bytes.size() || !m_file->flush())
        noteWriteFailure(m_file->errorString());
}

bool RunRecord::end(int code, bool forced)
{
    QMutexLocker lock(&m_mutex);
    if (m_ended)
        return false;
    m_ended = true;
    lock.unlock();
    line(QStringLiteral("exit code: %1").arg(code));
    line(QStringLiteral("ended: ") + timestamp() + (forced ? QStringLiteral(" (forced)") : QString()));
    sync();
    return true;
}

QString RunRecord::timestamp()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

QStringList RunRecord::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void RunRecord::sync()
{
    QMutexLocker lock(&m_mutex);
    if (!m_file || !m_writeFailure.isEmpty())
        return;
    QString reason;
    // A device or a pipe has no disk to reach.
    if (m_regular ? !localfiles::syncToDisk(*m_file, reason) : !m_file->flush())
        noteWriteFailure(reason.isEmpty() ? m_file->errorString() : reason);
}

bool RunRecord::written() const
{
    QMutexLocker lock(&m_mutex);
    return m_file && m_writeFailure.isEmpty();
}

QString RunRecord::outcome() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_file)
        return m_error.isEmpty() ? QStringLiteral("no run record") : QStringLiteral("no run record: ") + m_error;
    if (!m_writeFailure.isEmpty())
        return QStringLiteral("the run record %1 could not be written in full: %2")
            .arg(m_path, m_writeFailure);
    return QStringLiteral("run record: ") + m_path;
}

} // namespace dbu
