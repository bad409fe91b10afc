// The connection settings on Windows: the registry key the metering
// application keeps, with values put there and read back by the system's
// own reg.exe, as an administrator or the application would leave them.
#include "app/ConnectionSettings.h"
#include "app/ErrorReport.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace dbu {
namespace {

const QString key = QStringLiteral("HKCU\\Software\\Korvant\\Tessoria");

struct Reg {
    int status;
    QString out;
};

Reg reg(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("reg"), arguments);
    if (!p.waitForFinished(60000))
        return {-1, p.errorString()};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput())};
}

struct RegValue {
    QString name;
    QString type;
    QString data;
};

void put(std::initializer_list<RegValue> values)
{
    for (const RegValue &v : values) {
        const Reg r = reg({QStringLiteral("add"), key, QStringLiteral("/v"), v.name, QStringLiteral("/t"), v.type,
                           QStringLiteral("/d"), v.data, QStringLiteral("/f")});
        ASSERT_EQ(r.status, 0) << "reg add " << v.name.toStdString() << ": " << r.out.toStdString();
    }
}

// The key's values as reg.exe lists them: name -> (type, data).
QMap<QString, std::pair<QString, QString>> listed()
{
    const Reg r = reg({QStringLiteral("query"), key});
    QMap<QString, std::pair<QString, QString>> values;
    static const QRegularExpression line(QStringLiteral("^\\s+(\\S+)\\s+(REG_\\w+)[ \\t]*(.*?)\\s*$"),
                                         QRegularExpression::MultilineOption);
    for (auto m = line.globalMatch(r.out); m.hasNext();) {
        const QRegularExpressionMatch v = m.next();
        values.insert(v.captured(1), {v.captured(2), v.captured(3)});
    }
    return values;
}

class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override { reg({QStringLiteral("delete"), key, QStringLiteral("/f")}); }
    void TearDown() override { reg({QStringLiteral("delete"), key, QStringLiteral("/f")}); }
};

TEST_F(RegistrySettings, StringValuesAreReadAndWrittenAsStrings)
{
    put({{QStringLiteral("Pass"), QStringLiteral("REG_SZ"), QStringLiteral("de,mo;pw x")},
         {QStringLiteral("User"), QStringLiteral("REG_SZ"), QStringLiteral("METER")},
         {QStringLiteral("DB"), QStringLiteral("REG_SZ"), QStringLiteral("C:\\Program Files\\Meter Data\\db.sql")},
         {QStringLiteral("Key"), QStringLiteral("REG_SZ"), QStringLiteral("1")}});

    const LoadedFields loaded = loadLoginFields();
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.fields,
              (LoginFields{QStringLiteral("C:\\Program Files\\Meter Data\\db.sql"), QStringLiteral("METER"),
                           QStringLiteral("de,mo;pw x"), true}));

    saveLoginFields({QStringLiteral("orcl"), QStringLiteral("U2"), QStringLiteral("secret"), false});
    const auto values = listed();
    using Listed = std::pair<QString, QString>;
    EXPECT_EQ(values.value(QStringLiteral("DB")), (Listed{QStringLiteral("REG_SZ"), QStringLiteral("orcl")}));
    EXPECT_EQ(values.value(QStringLiteral("User")), (Listed{QStringLiteral("REG_SZ"), QStringLiteral("U2")}));
    // Not remembered: the password is blanked, and the flag is the string "0".
    EXPECT_EQ(values.value(QStringLiteral("Pass")), (Listed{QStringLiteral("REG_SZ"), QString()}));
    EXPECT_EQ(values.value(QStringLiteral("Key")), (Listed{QStringLiteral("REG_SZ"), QStringLiteral("0")}));
}

TEST_F(RegistrySettings, AValueOfAnotherTypeStopsTheLoadNamingIt)
{
    put({{QStringLiteral("Pass"), QStringLiteral("REG_SZ"), QStringLiteral("pw")},
         {QStringLiteral("User"), QStringLiteral("REG_DWORD"), QStringLiteral("5")},
         {QStringLiteral("DB"), QStringLiteral("REG_SZ"), QStringLiteral("orcl")},
         {QStringLiteral("Key"), QStringLiteral("REG_SZ"), QStringLiteral("1")}});

    const LoadedFields loaded = loadLoginFields();
    EXPECT_EQ(loaded.fields.password, QStringLiteral("pw"));
    EXPECT_TRUE(loaded.fields.user.isEmpty());
    EXPECT_TRUE(loaded.fields.database.isEmpty());
    EXPECT_FALSE(loaded.fields.remember);
    ASSERT_TRUE(loaded.error);
    try {
        std::rethrow_exception(loaded.error);
    } catch (const ShellError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"User\""))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a string value"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("pw")));
    } catch (...) {
        ADD_FAILURE() << "the load's error is not a ShellError";
    }
}

} // namespace
} // namespace dbu
