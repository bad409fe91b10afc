#include "ShellTestSupport.h"

#include "app/ConnectionSettings.h"
#include "engine/DbError.h"
#include "support/ScriptedSession.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

namespace dbu::test {

namespace {

QSettings nativeSettings()
{
    return QSettings(settingsFormat(), QSettings::UserScope, QStringLiteral("Korvant"), QStringLiteral("Tessoria"));
}

} // namespace

QFile::Permissions accessBits(const QString &path)
{
    return QFile::permissions(path) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

void isolateConfigHome()
{
    static QTemporaryDir home;
    static QTemporaryDir data;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QSettings::setPath(settingsFormat(), QSettings::UserScope, home.path());
}

IsolatedSettings::IsolatedSettings()
{
    QSettings::setPath(settingsFormat(), QSettings::UserScope, m_dir.path());
}

IsolatedSettings::~IsolatedSettings() = default;

QString IsolatedSettings::file() const
{
    return m_dir.filePath(QStringLiteral("Korvant/Tessoria.conf"));
}

bool IsolatedSettings::exists() const
{
    return QFile::exists(file());
}

void IsolatedSettings::set(const QMap<QString, QString> &values) const
{
    QSettings s = nativeSettings();
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(it.key(), it.value());
}

void IsolatedSettings::writeRaw(const QByteArray &text) const
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("Korvant")));
    QFile f(file());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file()));
    f.write(text);
}

QMap<QString, QString> IsolatedSettings::values() const
{
    QMap<QString, QString> out;
    if (!exists())
        return out;
    QSettings s = nativeSettings();
    for (const QString &key : s.allKeys())
        out.insert(key, s.value(key).toString());
    return out;
}

bool ScriptedDialogs::askLogin(LoginFields &fields)
{
    ++dialogsShown;
    if (answers.empty()) {
        ++unexpectedDialogs;
        return false;
    }
    Answer a = std::move(answers.front());
    answers.pop_front();
    return a(fields);
}

void ScriptedDialogs::messageBox(Icon icon, const QString &caption, const QString &text, const QString &details)
{
    messages.push_back({icon, caption, text, details});
}

void fillDialog(LoginFields &dialog, const QString &db, const QString &user, const QString &password,
                bool remember)
{
    dialog = {db, user, password, remember};
}

SessionOpener blockingAt(const QString &statement, QSemaphore &entered, QSemaphore &release,
                         std::function<void(ScriptedSession &)> script)
{
    return [&entered, &release, statement, script](const QString &connectionString) -> std::unique_ptr<Session> {
        struct BlockingSession : ScriptedSession {
            QString statement;
            QSemaphore *entered;
            QSemaphore *release;
            void doExecute(const QString &text) override
            {
                if (text == statement) {
                    entered->release();
                    release->acquire();
                }
                ScriptedSession::doExecute(text);
            }
        };
        auto session = std::make_unique<BlockingSession>();
        session->statement = statement;
        session->entered = &entered;
        session->release = &release;
        session->connect(connectionString);
        if (script)
            script(*session);
        return session;
    };
}

SessionOpener FakeServer::opener()
{
    return [this](const QString &connectionString) -> std::unique_ptr<Session> {
        attempts << connectionString;
        const ConnectionAttributes a = connectionAttributes(connectionString);
        parsed.push_back(a);
        if (a.user != m_user || a.password != m_password)
            throw DbError(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
        auto session = std::make_unique<ScriptedSession>();
        session->connect(connectionString);
        return session;
    };
}

std::unique_ptr<QProcess> startDbupdate(const QStringList &arguments, const IsolatedSettings &settings,
                                        bool offscreen, const QMap<QString, QString> &extraEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    if (offscreen)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", settings.home());
    env.insert("XDG_RUNTIME_DIR", settings.home());
    env.insert("XDG_DATA_HOME", settings.home());
    // Qt's own messages (warnings of its plugins, say) marked, so a test can
    // tell them from the program's.
    env.insert("QT_MESSAGE_PATTERN", QStringLiteral("%1%{message}").arg(qtMessageMark));
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
        env.insert(it.key(), it.value());
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(DBUPDATE_PATH), arguments);
    return process;
}

ProgramRun runDbupdate(const QStringList &arguments, const IsolatedSettings &settings, bool offscreen,
                       const QMap<QString, QString> &extraEnvironment)
{
    const std::unique_ptr<QProcess> process = startDbupdate(arguments, settings, offscreen, extraEnvironment);
    ProgramRun run;
    // A guard against a hang, not a measurement.
    if (!process->waitForFinished(120000)) {
        process->kill();
        process->waitForFinished();
        run.output = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2;
    run.output = QString::fromUtf8(process->readAll());
    return run;
}

QStringList qtMessages(const QString &output)
{
    QStringList lines;
    for (const QString &line : output.split(u'\n'))
        if (line.startsWith(qtMessageMark))
            lines << line;
    return lines;
}

QString progressCadenceFault(const QString &output)
{
    // Each piece of watched work (opening a database, the snapshot) counts
    // from its own start: a line of another kind, or an earlier time, begins
    // a new count.
    static const QRegularExpression progress(
        QStringLiteral("^dbupdate: (snapshot|opening the database): .* \\((\\d+) s\\)$"));
    qint64 previous = -1;
    QString kind;
    for (const QString &line : output.split(u'\n')) {
        const QRegularExpressionMatch m = progress.match(line);
        if (!m.hasMatch())
            continue;
        const qint64 seconds = m.captured(2).toLongLong();
        if (m.captured(1) != kind || seconds < previous)
            previous = -1;
        kind = m.captured(1);
        if (seconds < 2)
            return QStringLiteral("within the first two seconds: ") + line;
        const bool tableEnd = line.contains(QLatin1String(", done ("));
        if (!tableEnd && previous >= 0 && seconds < previous + 2)
            return QStringLiteral("within two seconds of the line before: ") + line;
        previous = seconds;
    }
    return {};
}

std::shared_ptr<ShownMessageBox> acceptNextMessageBox()
{
    auto shown = std::make_shared<ShownMessageBox>();
    QTimer::singleShot(0, [shown] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                shown->format = box->textFormat();
                shown->text = box->text();
                box->accept();
            }
        }
    });
    return shown;
}

} // namespace dbu::test
