#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace dbu {

// What the command line asks for. An unknown option of this program's own
// form, "--name", makes the line invalid; any other argument is ignored (an
// installer may pass its own, "/S", "-q"), each with a warning.
struct CommandLine {
    enum class Action { Run, Help, Version, Invalid };

    Action action = Action::Run;
    bool install = false; // the switch "install", as the completion reads it
    QString logFile;      // --log FILE: where the run record goes; empty: the default
    bool rehearse = false;          // --rehearse: the upgrade on a snapshot, the live database only read
    bool verify = false;            // --verify: the database held against version 7.5, only read
    QString snapshotFile;           // --snapshot FILE: the snapshot kept there, or rehearsed on when it exists
    std::int64_t rehearseRows = 0;  // --rehearse-rows N: rows copied a table; 0: the default
    std::int64_t rehearseMemoryMb = 0;  // --rehearse-memory MB: the rows copied may take; 0: the default
    std::int64_t waitMinutes = 120; // --wait MINUTES: for another run on the database, or a busy table; 0: none
    QStringList warnings; // one line each, for stderr
    QString error;        // Invalid: what is wrong
    bool showUsage = false; // Invalid: the usage follows the error (an unknown option)

    static CommandLine parse(const QStringList &arguments);
};

// "install", ASCII letters in any case, nothing more and nothing less.
bool isInstallSwitch(const QString &argument);

// The text of --help: the usage lines, then what the program does and each
// option.
QString usageText();
QString usageLines();
// The option of this program nearest to `option` ("--rehersal"), when one is
// close enough to be what was meant; empty otherwise.
QString nearestOption(const QString &option);
QString versionText();

} // namespace dbu
