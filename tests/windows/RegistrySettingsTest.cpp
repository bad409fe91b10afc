// The connection settings on Windows: the registry key the metering
// application keeps, with values put there and read back by the system's
// own reg.exe, as an administrator or the application would leave them.
#include "app/ConnectionSettings.h"
#include "app/Dialogs.h"
#include "app/ErrorReport.h"
#include "app/Login.h"
#include "app/Program.h"
#include "engine/DbError.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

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

// Notes the boxes the program shows; no dialog is expected.
struct ShownBoxes : Dialogs {
    bool askLogin(LoginFields &) override
    {
        ++dialogs;
        return false;
    }
    void messageBox(Icon, const QString &, const QString &text, const QString &details) override
    {
        texts.push_back(text);
        detailTexts.push_back(details);
    }
    int dialogs = 0;
    std::vector<QString> texts;
    std::vector<QString> detailTexts;
};

struct NotAString {
    const char *name;
    const char *type;
    const char *data;
};

class ValueNotAString : public RegistrySettings, public ::testing::WithParamInterface<NotAString> {};

// A value of the tool's that the registry holds as anything but a string
// stops the run before it connects, and nothing is written back: every
// value the user had is still there, with its type.
TEST_P(ValueNotAString, StopsTheRunAndEveryValueIsKept)
{
    const NotAString odd = GetParam();
    const QString name = QString::fromLatin1(odd.name);
    QList<RegValue> values{{QStringLiteral("oracle_provider"), QStringLiteral("REG_SZ"), QStringLiteral("Emulator")},
                           {QStringLiteral("Pass"), QStringLiteral("REG_SZ"), QStringLiteral("pw")},
                           {QStringLiteral("User"), QStringLiteral("REG_SZ"), QStringLiteral("METER")},
                           {QStringLiteral("DB"), QStringLiteral("REG_SZ"), QStringLiteral("C:\\db.sql")},
                           {QStringLiteral("Key"), QStringLiteral("REG_SZ"), QStringLiteral("1")}};
    for (RegValue &v : values)
        if (v.name == name)
            v = {name, QString::fromLatin1(odd.type), QString::fromLatin1(odd.data)};
    for (const RegValue &v : values)
        put({v});
    const auto before = listed();
    ASSERT_EQ(before.value(name).first, QString::fromLatin1(odd.type));

    const std::optional<UnreadableSettings> unreadable = unreadableSettings();
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->reason.startsWith(
        QStringLiteral("The connection setting \"%1\" in HKEY_CURRENT_USER\\Software\\Korvant\\Tessoria is not a "
                       "string value (%2)")
            .arg(name, QString::fromLatin1(odd.type))))
        << unreadable->reason.toStdString();
    EXPECT_TRUE(unreadable->shown.contains(QStringLiteral("«%1» в разделе реестра HKEY_CURRENT_USER\\Software\\Korvant\\Tessoria").arg(name)))
        << unreadable->shown.toStdString();

    // The write-back of what was loaded up to the value (the dialog's load
    // does not read the provider) writes nothing.
    const LoadedFields loaded = loadLoginFields();
    EXPECT_EQ(bool(loaded.error), name != QStringLiteral("oracle_provider"));
    saveLoginFields(loaded.fields);
    EXPECT_EQ(listed(), before);

    // The program with install: the reason in the record before the box,
    // the box in Russian, then the end with no run.
    QTemporaryDir dir;
    ShownBoxes boxes;
    ProgramSetup setup;
    setup.dialogs = &boxes;
    setup.install = true;
    setup.arguments = QStringList{QStringLiteral("install")};
    setup.logFile = dir.filePath(QStringLiteral("run.log"));
    EXPECT_EQ(runProgram(std::move(setup)), exitcode::noRun);
    EXPECT_EQ(boxes.dialogs, 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], unreadable->shown);
    EXPECT_EQ(boxes.detailTexts[0], unreadable->reason);
    QFile record(dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(record.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("no run: ") + unreadable->reason)) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("exit code: 3"))) << lines.toStdString();
    EXPECT_EQ(listed(), before);
}

INSTANTIATE_TEST_SUITE_P(RegistrySettings, ValueNotAString,
                         ::testing::Values(NotAString{"Pass", "REG_DWORD", "5"},
                                           NotAString{"User", "REG_MULTI_SZ", "METER\\0OTHER"},
                                           NotAString{"DB", "REG_BINARY", "6f72636c00"},
                                           NotAString{"Key", "REG_BINARY", "31"},
                                           NotAString{"oracle_provider", "REG_QWORD", "7"}),
                         [](const ::testing::TestParamInfo<NotAString> &param) {
                             return std::string(param.param.name) + "_" + param.param.type;
                         });

// REG_EXPAND_SZ is text, taken as it stands, as the metering application
// reads it: not expanded, and no reason to stop.
TEST_F(RegistrySettings, ExpandableTextIsReadAsItStands)
{
    put({{QStringLiteral("DB"), QStringLiteral("REG_EXPAND_SZ"), QStringLiteral("%TEMP%\\db.sql")},
         {QStringLiteral("User"), QStringLiteral("REG_SZ"), QStringLiteral("METER")}});
    EXPECT_FALSE(unreadableSettings());
    const LoadedFields loaded = loadLoginFields();
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.fields.database, QStringLiteral("%TEMP%\\db.sql"));
    EXPECT_EQ(SettingsKey::location(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvant\\Tessoria"));
}

// Nobody there: every dialog is cancelled, every box counted.
class NobodyThere : public Dialogs {
public:
    bool askLogin(LoginFields &) override { return false; }
    void messageBox(Icon, const QString &, const QString &, const QString &) override { ++boxes; }
    int boxes = 0;
};

// No settings: the note for stderr and the record names the key looked for,
// not what the driver said of an empty data source; the write-back then
// creates the key with empty values.
TEST_F(RegistrySettings, MissingSettingsNameTheKeyLookedFor)
{
    const struct {
        const char *name;
        bool keyThere;
        const char *says;
    } cases[] = {
        {"no key", false, "does not exist"},
        {"a key without values", true, "holds none of oracle_provider, User, Pass, DB or Key"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reg({QStringLiteral("delete"), key, QStringLiteral("/f")});
        if (c.keyThere) {
            ASSERT_EQ(reg({QStringLiteral("add"), key, QStringLiteral("/f")}).status, 0);
        }
        NobodyThere dialogs;
        QStringList notes;
        const SessionOpener failing = [](const QString &) -> std::unique_ptr<Session> {
            throw DbError(QStringLiteral("[Microsoft][ODBC Driver Manager] Data source name \"\" not found"));
        };
        const LoginOutcome outcome = Login(dialogs, failing, [&](const QString &n) { notes << n; });
        EXPECT_TRUE(outcome.cancelled());
        EXPECT_EQ(dialogs.boxes, 0);
        EXPECT_EQ(notes, QStringList{QStringLiteral("connection failed: No connection settings: the registry key "
                                                    "HKEY_CURRENT_USER\\Software\\Korvant\\Tessoria was looked "
                                                    "for and %1, so there was no data source, user or password to "
                                                    "connect with")
                                         .arg(QString::fromLatin1(c.says))})
            << notes.join(u'\n').toStdString();

        // The write-back at exit, as the program makes it.
        writeBack(dialogs, loadLoginFields().fields);
        const auto values = listed();
        for (const char *name : {"Pass", "User", "DB"})
            EXPECT_EQ(values.value(QString::fromLatin1(name)), (std::pair<QString, QString>{"REG_SZ", QString()}))
                << name;
        EXPECT_EQ(values.value(QStringLiteral("Key")), (std::pair<QString, QString>{"REG_SZ", "0"}));
    }
}

} // namespace
} // namespace dbu
