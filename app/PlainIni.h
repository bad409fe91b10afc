#pragma once

#include <QByteArray>
#include <QSettings>

namespace dbu {

// The settings file of Linux in the usual INI layout, but with every value
// read and written as one string, as the registry of Windows keeps it: a
// comma makes no list and a semicolon inside a value starts no comment.
// Files written by Qt's own INI format read the same (quoted values,
// backslash escapes, "@@" for a leading "@", escaped key names). Qt's typed
// forms ("@Variant(…)", "@ByteArray(…)", …) are text like any other: a
// password may begin that way.
struct PlainIniText {
    QSettings::SettingsMap values;
    // Why the text could not be read in full ("line 3 is not UTF-8 text");
    // empty when every line was understood. Values written from a text read
    // in part would lose the rest.
    QString problem;
};

PlainIniText readPlainIni(const QByteArray &text);
QByteArray writePlainIni(const QSettings::SettingsMap &values);

} // namespace dbu
