#include "NamedObjects.h"

namespace dbu::rehearsal {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

} // namespace

QSet<QString> namesIn(const QString &statement, const QSet<QString> &known)
{
    QSet<QString> found;
    auto note = [&](const QString &name) {
        if (known.contains(name))
            found.insert(name);
    };
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = statement[i];
        if (c == u'\'' || c == u'"') {
            QString inside;
            for (++i; i < n; ++i) {
                if (statement[i] == c) {
                    if (i + 1 < n && statement[i + 1] == c) {
                        inside += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                inside += statement[i];
            }
            note(c == u'"' ? inside : inside.toUpper());
        } else if (isNameChar(c)) {
            const qsizetype start = i;
            while (i < n && isNameChar(statement[i]))
                ++i;
            note(statement.mid(start, i - start).toUpper());
        } else {
            ++i;
        }
    }
    return found;
}

QSet<QString> namesIn(const QStringList &statements, const QSet<QString> &known)
{
    QSet<QString> found;
    for (const QString &s : statements)
        found.unite(namesIn(s, known));
    return found;
}

} // namespace dbu::rehearsal
