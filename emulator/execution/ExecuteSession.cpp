/*
 * Sets the database's character sets, adds its users and changes session settings. The run
 * overloads are reached through Executor::execute and write to m_db; the two CREATE statements
 * refuse Client mode. Order matters: CREATE DATABASE fails once m_db.user is set, and each later
 * user's schema copies its character sets from m_db. ALTER SESSION passes a zone through
 * normaliseTimeZone before keeping it.
 */
#include "emulator/execution/Executor.h"

#include "emulator/OracleErrors.h"

#include <QRegularExpression>
#include <QTimeZone>

// CREATE DATABASE and CREATE USER, which only a dump may give, and ALTER
// SESSION.
namespace dbu::emulator {

QString normaliseTimeZone(const QString &zone)
{
    // One or two digits on each side of the colon, so toInt below cannot fail: '-5:7' becomes
    // '-05:07', '+15:59' passes and '+16:00' throws the hour error.
    static const QRegularExpression offset(QStringLiteral("^\\s*([+-])(\\d{1,2}):(\\d{1,2})\\s*$"));
    static const QRegularExpression region(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+\\-]*(/[A-Za-z0-9_+\\-]+)*$"));
    const auto m = offset.match(zone);
    if (m.hasMatch()) {
        const int hours = m.captured(2).toInt(), minutes = m.captured(3).toInt();
        if (hours > 15)
            throw ora::timeZoneHour();
        if (minutes > 59)
            throw ora::timeZoneMinute();
        return QStringLiteral("%1%2:%3")
            .arg(m.captured(1))
            .arg(hours, 2, 10, QChar(u'0'))
            .arg(minutes, 2, 10, QChar(u'0'));
    }
    // What is not an offset must look like a region name and also be known to Qt. A half-written
    // offset such as '+3' has no colon, so it ends here with the region error.
    if (!region.match(zone).hasMatch() || !QTimeZone(zone.toUtf8()).isValid())
        throw ora::timeZoneRegionNotFound();
    return zone;
}

void Executor::run(CreateDatabaseStmt &s)
{
    if (m_mode == Mode::Client)
        throw ora::insufficientPrivileges();
    if (!m_db.user.isEmpty())
        throw DbError(QStringLiteral("CREATE DATABASE must come before every other statement"));
    // Null means the clause was not given, and the callers below then leave the current set as it
    // is; an unknown name throws, with the known ones listed.
    const auto set = [](const QString &name, const CharacterSet *(*find)(QStringView), const QString &known,
                        const char *kind) -> const CharacterSet * {
        if (name.isEmpty())
            return nullptr;
        if (const CharacterSet *c = find(name))
            return c;
        throw DbError(QStringLiteral("The stand-in has no %1 character set %2; it has %3").arg(QLatin1String(kind), name, known));
    };
    if (const CharacterSet *c = set(s.characterSet, &CharacterSet::databaseSet, CharacterSet::databaseSetNames(), "database"))
        m_db.characterSet = c;
    if (const CharacterSet *c = set(s.nationalSet, &CharacterSet::nationalSet, CharacterSet::nationalSetNames(), "national"))
        m_db.nationalSet = c;
    m_db.changed = true;
}

void Executor::run(CreateUserStmt &s)
{
    if (m_mode == Mode::Client)
        throw ora::insufficientPrivileges();
    if (m_db.schema(s.user))
        throw ora::userConflicts(s.user);
    // The first user owns the database; each later one is another schema,
    // of the database's character sets.
    Database &schema = m_db.user.isEmpty() ? m_db : m_db.otherSchemas.emplace_back();
    // For the first user schema is m_db itself, so these two copies change nothing.
    schema.characterSet = m_db.characterSet;
    schema.nationalSet = m_db.nationalSet;
    schema.user = s.user;
    schema.password = s.password;
    m_db.changed = true;
}

void Executor::run(AlterSessionStmt &s)
{
    if (s.parameter == AlterSessionStmt::LengthSemantics) {
        const QString value = s.value.toUpper();
        if (value != QLatin1String("BYTE") && value != QLatin1String("CHAR"))
            throw ora::invalidNlsEnvironment();
        m_db.charSemantics = value == QLatin1String("CHAR");  // this session only, never stored
        return;
    }
    if (s.parameter == AlterSessionStmt::DateFormat) {
        (void)DateFormat(s.value);  // ORA-01821 for a model it cannot read
        m_db.dateFormat = s.value;  // this session only, never stored
        return;
    }
    // Checked before either branch assigns, so a bad zone leaves the old one in place.
    const QString zone = normaliseTimeZone(s.value);
    // Only a dump's zone marks the database changed.
    if (m_mode == Mode::Load) {
        m_db.timeZone = zone;
        m_db.changed = true;
    } else {
        m_db.sessionTimeZone = zone;  // this session only, as in Oracle
    }
}

} // namespace dbu::emulator
