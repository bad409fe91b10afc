#include "engine/ConnectionString.h"
#include "engine/DbError.h"

#include <gtest/gtest.h>

using namespace dbu;

namespace {

// Values that must survive build + parse in every one of the four places.
const QString roundTripValues[] = {
    QStringLiteral("plain"),
    QString(),
    QStringLiteral("a;b"),
    QStringLiteral("a=b"),
    QStringLiteral("Data Source=x;Provider=y"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("it's"),
    QStringLiteral("both ' and \""),
    QStringLiteral("'"),
    QStringLiteral("\"\""),
    QStringLiteral("  outer blanks  "),
    QStringLiteral("\ttab"),
    QStringLiteral("\u00a0no-break space\u00a0"),
    QStringLiteral("{braces}"),
    QStringLiteral("Пароль; с \"кавычками\""),
};

} // namespace

TEST(ConnectionString, EveryValueRoundTripsInEveryPlace)
{
    for (const QString &v : roundTripValues) {
        SCOPED_TRACE(v.toStdString());
        const QString other = QStringLiteral("x");
        const ConnectionAttributes asProvider = connectionAttributes(buildConnectionString(v, other, other, other));
        const ConnectionAttributes asPassword = connectionAttributes(buildConnectionString(other, v, other, other));
        const ConnectionAttributes asUser = connectionAttributes(buildConnectionString(other, other, v, other));
        const ConnectionAttributes asSource = connectionAttributes(buildConnectionString(other, other, other, v));
        EXPECT_EQ(asProvider.provider, v);
        EXPECT_EQ(asPassword.password, v);
        EXPECT_EQ(asPassword.user, other);
        EXPECT_EQ(asPassword.dataSource, other);
        EXPECT_EQ(asUser.user, v);
        EXPECT_EQ(asSource.dataSource, v);
        EXPECT_EQ(asSource.password, other);
    }
}

TEST(ConnectionString, OrdinaryValuesAreWrittenUnchanged)
{
    EXPECT_EQ(buildConnectionString(QStringLiteral("MSDAORA.1"), QStringLiteral("secret"), QStringLiteral("Иван Петров"),
                                    QStringLiteral("ORCL")),
              QStringLiteral("Provider=MSDAORA.1;Password=secret;User ID=Иван Петров;Data Source=ORCL"));
    EXPECT_EQ(quoteConnectionValue(QStringLiteral("a;b")), QStringLiteral("\"a;b\""));
    EXPECT_EQ(quoteConnectionValue(QStringLiteral("say \"hi\"")), QStringLiteral("'say \"hi\"'"));
    EXPECT_EQ(quoteConnectionValue(QStringLiteral("'\"")), QStringLiteral("\"'\"\"\""));
}

TEST(ConnectionString, ParsesWhatPeopleWrite)
{
    const auto a = parseConnectionString(
        QStringLiteral(" PROVIDER = MSDASQL.1 ;;password='it''s';User Id=\"a \"\"b\"\"\" ; data source = DSN=x;y=1 ;"));
    EXPECT_EQ(a.value(QStringLiteral("provider")), QStringLiteral("MSDASQL.1"));
    EXPECT_EQ(a.value(QStringLiteral("password")), QStringLiteral("it's"));
    EXPECT_EQ(a.value(QStringLiteral("user id")), QStringLiteral("a \"b\""));
    // An unquoted value ends at the first ';'.
    EXPECT_EQ(a.value(QStringLiteral("data source")), QStringLiteral("DSN=x"));
    EXPECT_EQ(a.value(QStringLiteral("y")), QStringLiteral("1"));
    EXPECT_TRUE(parseConnectionString(QString()).isEmpty());
}

TEST(ConnectionString, MalformedTextFailsWithoutQuotingIt)
{
    const QString malformed[] = {
        QStringLiteral("Provider=X;Password=\"secret-1"),
        QStringLiteral("Provider=X;Password='secret-1'tail;User ID=u"),
        QStringLiteral("Provider=X;Password=a;secret-1;User ID=u"),
        QStringLiteral("Provider=X;=secret-1"),
    };
    for (const QString &text : malformed) {
        SCOPED_TRACE(text.toStdString());
        try {
            parseConnectionString(text);
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Malformed connection string"))) << e.what();
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret-1"))) << e.what();
        }
    }
}
