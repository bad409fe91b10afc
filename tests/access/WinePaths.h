#pragma once

#include <QString>

namespace dbu::test {

// Under Wine the ODBC calls reach the build machine's unixODBC and its Linux
// drivers, which take files by their Unix paths. Wine's own conversions
// (Windows builds only).
bool underWine();
// A Windows path as the Unix side names it; the path itself when not under Wine.
QString unixPathOf(const QString &path);
// A Unix path as a Windows path; empty when not under Wine or it has none.
QString windowsPathOf(const QString &unixPath);

} // namespace dbu::test
