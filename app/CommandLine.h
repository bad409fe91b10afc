#pragma once

#include <QString>
#include <QStringList>

namespace dbu {

// What the command line asks for. Arguments other than the ones below are
// ignored (an installer may pass its own), each with a warning.
struct CommandLine {
    enum class Action { Run, Help, Version, Invalid };

    Action action = Action::Run;
    bool install = false; // the switch "install", as the completion reads it
    QString logFile;      // --log FILE: where the run record goes; empty: the default
    QStringList warnings; // one line each, for stderr
    QString error;        // Invalid: what is wrong

    static CommandLine parse(const QStringList &arguments);
};

// The text of --help.
QString usageText();
QString versionText();

} // namespace dbu
