#pragma once

#include "KeptFiles.h"

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace dbu {

// The record of one run: a UTF-8 text file, one line per event, written as
// the run goes so that a run cut short leaves what it did. By default one
// file per run in the user's application data folder, the newest
// keptRecords kept. Lines may come from any thread.
class RunRecord {
public:
    static constexpr int keptRecords = 50;
    static QString defaultFolder();
    // The record's first line, by which an existing file is known as one.
    static QString firstLine();

    // Writes nowhere: for runs whose record is not wanted.
    RunRecord() = default;
    // path empty: a new file in defaultFolder() named after the current time
    // (one that cannot be made is an error: the run goes on without it).
    // A path that stands for one of `kept`, a folder, a disk, or an existing
    // file that is neither empty nor a run record is refused and left as it
    // is, and so is one that cannot be written (the system's reason: a
    // missing folder, no permission, a pipe nobody reads); an earlier run
    // record is replaced.
    static RunRecord open(const QString &path, const QList<KeptFile> &kept = {});

    RunRecord(RunRecord &&other) noexcept;
    RunRecord &operator=(RunRecord &&other) noexcept;
    ~RunRecord();

    bool isOpen() const;
    QString path() const;
    // Why the named file is not written over; empty when it is not refused.
    QString refusal() const { return m_refusal; }
    // Why the file could not be opened, for a warning; empty when it could.
    QString error() const { return m_error; }

    void line(const QString &text);
    // The record's last lines, "exit code: N" and "ended: <time>", the
    // latter marked "(forced)" when the process is ended by its watchdog.
    // Only the first call writes (and puts the record on the disk); it says
    // whether it did.
    bool end(int code, bool forced = false);
    // The local time as the record's lines give it.
    static QString timestamp();
    // The lines written so far, as they stand in the file.
    QStringList lines() const;

    // Puts what was written on the disk.
    void sync();
    // Whether every line so far reached the file, up to the last sync.
    bool written() const;
    // For the end of a run: "run record: PATH", or why there is none or it
    // is incomplete.
    QString outcome() const;

private:
    void takeFrom(RunRecord &other);
    void noteWriteFailure(const QString &reason);

    mutable QMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    QString m_path; // as given (a file opened through its descriptor has no name)
    bool m_regular = false; // a file on a disk, not a device or a pipe
    QStringList m_lines;
    QString m_refusal;
    QString m_error;
    QString m_writeFailure;
    bool m_ended = false;
};

} // namespace dbu
