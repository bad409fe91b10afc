#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace dbu::rehearsal {

// The names among `known` that a statement text mentions: as a word (upper
// case), a quoted name, or inside a string literal, as the dictionary probes
// name their tables. It may find a name where a column happens to share it;
// it never misses one the text spells out.
QSet<QString> namesIn(const QString &statement, const QSet<QString> &known);

QSet<QString> namesIn(const QStringList &statements, const QSet<QString> &known);

} // namespace dbu::rehearsal
