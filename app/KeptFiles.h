#pragma once

#include "LocalFiles.h"

#include <QList>
#include <QString>

#include <optional>

namespace dbu {

// A file the program reads and nothing it writes may replace.
struct KeptFile {
    QString path;
    QString what; // "the connection settings file", for messages
};

// The connection settings file, the instance lock's file and, for the
// embedded stand-in, the database file the settings name (what the run would
// open, before any login dialog).
QList<KeptFile> filesOfTheRun();

// The first of `kept` that `path` stands for, whatever the names (links and
// relative paths included); empty when none or when `path` names nothing.
std::optional<KeptFile> sameFileAmong(const QString &path, const QList<KeptFile> &kept);
std::optional<KeptFile> sameFileAmong(const localfiles::Facts &file, const QList<KeptFile> &kept);

} // namespace dbu
