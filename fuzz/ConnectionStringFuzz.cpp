// Connection strings: any text is parsed or refused with a DbError, never a
// crash; and any four values, built into a connection string and parsed
// back, come out as they went in. The input's first three NUL bytes
// separate provider, password, user and data source.
#include "engine/ConnectionString.h"
#include "engine/DbError.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *place, const QString &expected, const QString &actual, const QString &built)
{
    std::fprintf(stderr, "round trip changed the %s: expected [%s], got [%s], connection string [%s]\n", place,
                 qPrintable(expected), qPrintable(actual), qPrintable(built));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)dbu::connectionAttributes(text);
    } catch (const dbu::DbError &) {
        // Refusing a malformed text is the expected outcome.
    }

    QStringList values = text.split(QChar(0));
    while (values.size() < 4)
        values << QString();
    while (values.size() > 4)
        values[3] += QChar(0) + values.takeAt(4);
    const QString built = dbu::buildConnectionString(values[0], values[1], values[2], values[3]);
    try {
        const dbu::ConnectionAttributes a = dbu::connectionAttributes(built);
        if (a.provider != values[0])
            fail("provider", values[0], a.provider, built);
        if (a.password != values[1])
            fail("password", values[1], a.password, built);
        if (a.user != values[2])
            fail("user", values[2], a.user, built);
        if (a.dataSource != values[3])
            fail("data source", values[3], a.dataSource, built);
        if (dbu::parseConnectionString(built).size() != 4)
            fail("attribute set", QStringLiteral("4 attributes"), QString::number(dbu::parseConnectionString(built).size()), built);
    } catch (const dbu::DbError &e) {
        fail("whole string", QStringLiteral("a parse"), e.message(), built);
    }
    return 0;
}
