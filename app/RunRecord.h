#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace dbu {

// The record of one run: a UTF-8 text file, one line per event, written as
// the run goes so that a run cut short leaves what it did. By default one
// file per run in the user's application data folder, the newest
// keptRecords kept. Lines may come from any thread.
class RunRecord {
public:
    static constexpr int keptRecords = 50;
    static QString defaultFolder();

    // Writes nowhere: for runs whose record is not wanted.
    RunRecord() = default;
    // path empty: a new file in defaultFolder() named after the current time.
    static RunRecord open(const QString &path);

    RunRecord(RunRecord &&other) noexcept;
    RunRecord &operator=(RunRecord &&other) noexcept;
    ~RunRecord();

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    // Why the file could not be written, for a warning; empty when it could.
    QString error() const { return m_error; }

    void line(const QString &text);
    // The lines written so far, as they stand in the file.
    QStringList lines() const;

private:
    void takeFrom(RunRecord &other);

    mutable QMutex m_mutex;
    QFile m_file;
    QStringList m_lines;
    QString m_error;
};

// A data source with any password attribute (PWD=, Password=) masked.
QString maskedDataSource(const QString &dataSource);

} // namespace dbu
