#pragma once

#include <memory>

#include "engine/ConnectionString.h"
#include "app/Dialogs.h"
#include "app/Login.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <vector>

namespace dbu::test {

class ScriptedSession;

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at folders of their own for the
// whole test program; call before anything touches QSettings. The user's
// settings and run records stay untouched.
void isolateConfigHome();

// What the next message box on screen showed; it is accepted at once, so a
// test can call a function that shows one modally.
struct ShownMessageBox {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};
std::shared_ptr<ShownMessageBox> acceptNextMessageBox();

// A file's access for its owner, group and others (QFile's "user" bits only
// repeat the owner's for the current user).
QFile::Permissions accessBits(const QString &path);

// Connection settings of one test, in a fresh folder of their own.
class IsolatedSettings {
public:
    IsolatedSettings();
    ~IsolatedSettings();

    QString file() const;
    // The folder to pass as XDG_CONFIG_HOME to a child process.
    QString home() const { return m_dir.path(); }
    bool exists() const;
    void set(const QMap<QString, QString> &values) const;
    // The file exactly as a person (or another program) might have written it.
    void writeRaw(const QByteArray &text) const;
    // Every value as text; missing values are absent.
    QMap<QString, QString> values() const;

private:
    QTemporaryDir m_dir;
};

// Answers the shell's dialogs from a script; a dialog without a scripted
// answer is cancelled and counted as unexpected.
class ScriptedDialogs : public Dialogs {
public:
    using Answer = std::function<bool(LoginFields &)>;
    struct Message {
        Icon icon;
        QString caption;
        QString text;
        QString details;
    };

    bool askLogin(LoginFields &fields) override;
    void messageBox(Icon icon, const QString &caption, const QString &text, const QString &details = {}) override;

    ScriptedDialogs &answer(Answer a)
    {
        answers.push_back(std::move(a));
        return *this;
    }
    ScriptedDialogs &ok() { return answer([](LoginFields &) { return true; }); }
    ScriptedDialogs &cancel() { return answer([](LoginFields &) { return false; }); }

    std::deque<Answer> answers;
    std::vector<Message> messages;
    int dialogsShown = 0;
    int unexpectedDialogs = 0;
};

// Types the fields of a login dialog; an empty password clears it.
void fillDialog(LoginFields &dialog, const QString &db, const QString &user, const QString &password,
                bool remember);

// A database that accepts exactly one user/password pair; records attempts.
class FakeServer {
public:
    FakeServer(QString user, QString password) : m_user(std::move(user)), m_password(std::move(password)) {}

    SessionOpener opener();
    QStringList attempts;                      // the connection strings received
    std::vector<ConnectionAttributes> parsed;  // the same, read back

private:
    QString m_user;
    QString m_password;
};

// A scripted database whose execution of `statement` waits: it releases
// `entered` there and goes on once `release` is released. `script` sets the
// session's other answers.
SessionOpener blockingAt(const QString &statement, QSemaphore &entered, QSemaphore &release,
                         std::function<void(ScriptedSession &)> script = {});

// A run of the real dbupdate executable as a child process, with the
// settings of `settings` and without a display (display: the offscreen
// platform, which the program takes for no display a person can see).
struct ProgramRun {
    int exitCode = -1; // -1: it did not end, -2: it crashed
    QString output;    // stdout and stderr
};
ProgramRun runDbupdate(const QStringList &arguments, const IsolatedSettings &settings, bool offscreen = false,
                       const QMap<QString, QString> &extraEnvironment = {});
// What starts each line of Qt's own messages in a child's output.
inline const QString qtMessageMark = QStringLiteral("qt-message: ");
// Those lines of a child's output; a run without a display should print none.
QStringList qtMessages(const QString &output);
// The same, started and left running.
std::unique_ptr<QProcess> startDbupdate(const QStringList &arguments, const IsolatedSettings &settings,
                                        bool offscreen = false, const QMap<QString, QString> &extraEnvironment = {});

// The headless progress lines of a run's output ("dbupdate: snapshot: … (N s)",
// "dbupdate: opening the database: … (N s)"), checked against their cadence
// by the seconds they carry, not by how fast this machine is: none within the
// first two seconds, and none within two seconds of the line before it but a
// table's end. Empty when they keep it, else the first line that does not.
QString progressCadenceFault(const QString &output);

} // namespace dbu::test
