#pragma once

#include <QByteArray>
#include <QSettings>

namespace dbu {

// The settings file of Linux in the usual INI layout, but with every value
// read and written as one string, as the registry of Windows keeps it: a
// comma makes no list and a semicolon inside a value starts no comment.
// Files written by Qt's own INI format read the same (quoted values,
// backslash escapes, "@@" for a leading "@", escaped key names). A value in
// Qt's typed form ("@Variant(…)", "@ByteArray(…)", …) is not a string: it is
// held as a QByteArray with its raw text and written back as it stands.
QSettings::SettingsMap readPlainIni(const QByteArray &text);
QByteArray writePlainIni(const QSettings::SettingsMap &values);

} // namespace dbu
