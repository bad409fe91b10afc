#pragma once

#include <QString>

#include <ostream>

// Readable test failures: gtest prints a QString as its text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
