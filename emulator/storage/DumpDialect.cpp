/*
 * Turns names, texts, sizes and storage options into the SQL text a dump is composed of. Callers
 * pass a NameWriter to choose how nameList and storageClause spell names, while the statement
 * builders insert names just as they receive them. Nothing here keeps state between calls.
 */
#include "emulator/storage/DumpDialect.h"

#include "emulator/sql/Lexer.h"

namespace dbu::emulator {

namespace {

// 65536 gives 64K, 1048576 gives 1M and 1536 stays 1536, so no size is rounded. Zero would divide
// evenly too; the > 0 tests let it through as a plain 0.
QString sizeText(std::int64_t bytes)
{
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1M").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0)
        return QStringLiteral("%1K").arg(bytes / 1024);
    return QString::number(bytes);
}

QString password(const QString &p)
{
    // Unlike in sqlName, lower case stays bare here; an empty password or one with a character
    // beyond ASCII is quoted.
    bool plain = !p.isEmpty() && p[0].isLetter();
    for (QChar c : p)
        plain = plain && (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#') && c.unicode() < 128;
    return plain ? p : u'"' + p + u'"';
}

} // namespace

QString sqlName(const QString &name)
{
    // Oracle folds bare names to upper case, so EMP stays bare but Emp needs quotes to keep its
    // spelling.
    bool plain = !name.isEmpty() && name[0].isLetter() && name == name.toUpper() && !isReservedWord(name);
    for (QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#');
    return plain ? name : u'"' + name + u'"';
}

QString quotedName(const QString &name) { return u'"' + name + u'"'; }

QString stringLiteral(const QString &text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

QString nameList(const QStringList &names, NameWriter name)
{
    QStringList out;
    for (const QString &n : names)
        out << name(n);
    return out.join(u',');
}

QString storageClause(const StorageSpec &s, NameWriter name)
{
    QString out;
    if (s.tablespace)
        out += QStringLiteral(" TABLESPACE ") + name(*s.tablespace);
    QStringList storage;
    if (s.initial)
        storage << QStringLiteral("INITIAL ") + sizeText(*s.initial);
    if (s.next)
        storage << QStringLiteral("NEXT ") + sizeText(*s.next);
    if (s.minExtents)
        storage << QStringLiteral("MINEXTENTS %1").arg(*s.minExtents);
    if (s.maxExtents)
        storage << (*s.maxExtents == unlimitedExtents ? QStringLiteral("MAXEXTENTS UNLIMITED")
                                                      : QStringLiteral("MAXEXTENTS %1").arg(*s.maxExtents));
    if (s.pctIncrease)
        storage << QStringLiteral("PCTINCREASE %1").arg(*s.pctIncrease);
    if (!storage.isEmpty())
        out += QStringLiteral(" STORAGE (") + storage.join(u' ') + u')';
    // Unset writes nothing; an explicit false still writes NOLOGGING.
    if (s.logging)
        out += *s.logging ? QStringLiteral(" LOGGING") : QStringLiteral(" NOLOGGING");
    return out;
}

QString createIndexStatement(const QString &kind, const QString &name, const QString &table, const QStringList &keys)
{
    // A kind brings its own trailing blank, as in "UNIQUE ", because %1 touches INDEX.
    return QStringLiteral("CREATE %1INDEX %2 ON %3(%4)").arg(kind, name, table, keys.join(u','));
}

QString createDatabaseLine(const CharacterSet &set, const CharacterSet &national)
{
    // Compares addresses, not names: a copy of a default set would count as different and get the
    // line.
    if (&set == &CharacterSet::al32utf8() && &national == &CharacterSet::al16utf16())
        return QString();
    return QStringLiteral("CREATE DATABASE CHARACTER SET %1 NATIONAL CHARACTER SET %2;\n").arg(set.name(), national.name());
}

QString createUserLine(const QString &userName, const QString &pw)
{
    return QStringLiteral("CREATE USER %1 IDENTIFIED BY %2;\n").arg(userName, password(pw));
}

} // namespace dbu::emulator
