#pragma once

#include <QByteArray>
#include <QString>

namespace dbu::test {

// What a file holds, whole; empty when it is missing or cannot be read.
QByteArray fileBytes(const QString &path);
// The same, read as UTF-8.
QString fileText(const QString &path);
// Writes the file whole, replacing what it held; false when it cannot.
[[nodiscard]] bool writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace dbu::test
