#include "OdbcConnectionString.h"

#include "engine/DbError.h"

namespace dbu {

namespace {

bool needsBraces(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (value.front().isSpace() || value.front() <= QChar(0x20) || value.back().isSpace() ||
        value.back() <= QChar(0x20))
        return true;
    static const QString special = QStringLiteral("[]{}(),;?*=!@");
    for (QChar c : value) {
        if (special.contains(c))
            return true;
    }
    return false;
}

// "DRIVER=x;DB=y; " -> "DRIVER=x;DB=y", so that UID and PWD can follow.
QString withoutOuterSeparators(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] <= QChar(0x20))
        ++from;
    while (to > from && (text[to - 1] == u';' || text[to - 1] <= QChar(0x20)))
        --to;
    return text.mid(from, to - from);
}

bool startsWithDsn(const QString &text)
{
    return text.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive);
}

} // namespace

QString odbcValue(const QString &value)
{
    return needsBraces(value) ? odbcBraced(value) : value;
}

QString odbcBraced(const QString &value)
{
    QString doubled = value;
    doubled.replace(u'}', QLatin1String("}}"));
    return u'{' + doubled + u'}';
}

QString odbcConnectionString(const QString &dataSource, const QString &user, const QString &password)
{
    QString text = dataSource.contains(u'=') ? withoutOuterSeparators(dataSource)
                                             : QStringLiteral("DSN=") + odbcValue(dataSource);
    if (!user.isEmpty())
        text += QStringLiteral(";UID=") + odbcValue(user);
    if (!password.isEmpty())
        text += QStringLiteral(";PWD=") + odbcValue(password);
    return text;
}

QString odbcAttribute(const QString &odbcConnectionString, const QString &keyword)
{
    const QString &s = odbcConnectionString;
    qsizetype at = 0;
    while (at < s.size()) {
        const qsizetype equals = s.indexOf(u'=', at);
        if (equals < 0)
            break;
        const QString name = s.mid(at, equals - at).trimmed();
        QString value;
        qsizetype end = equals + 1;
        if (end < s.size() && s[end] == u'{') {
            // Braced: up to the first '}' that is not doubled.
            for (++end; end < s.size(); ++end) {
                if (s[end] == u'}') {
                    if (end + 1 < s.size() && s[end + 1] == u'}') {
                        value += u'}';
                        ++end;
                        continue;
                    }
                    ++end;
                    break;
                }
                value += s[end];
            }
            end = s.indexOf(u';', end);
        } else {
            const qsizetype semicolon = s.indexOf(u';', end);
            value = s.mid(end, semicolon < 0 ? -1 : semicolon - end).trimmed();
            end = semicolon;
        }
        if (name.compare(keyword, Qt::CaseInsensitive) == 0)
            return value;
        if (end < 0)
            break;
        at = end + 1;
    }
    return {};
}

QString qodbcDatabaseName(const QString &odbcConnectionString)
{
    const QString &s = odbcConnectionString;
    if (s.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("The ODBC connection cannot be opened: the Qt ODBC driver reads any connection "
                                     "text containing \".dsn\" (in the Data Source, the user or the password) as "
                                     "the name of a file DSN"));
    if (s.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return s;
    if (startsWithDsn(s))
        return s.mid(4); // the Qt driver puts "DSN=" back
    throw DbError(QStringLiteral("The ODBC connection string in Data Source must begin with DSN= "
                                 "or name a DRIVER= or a SERVER="));
}

QString odbcConnectionStringOf(const QString &qodbcDatabaseName)
{
    const QString &s = qodbcDatabaseName;
    if (s.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return s;
    return QStringLiteral("DSN=") + s;
}

} // namespace dbu
