#pragma once

#include "ConnectionSettings.h"
#include "engine/Session.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dbu {

class Dialogs;

// Told what the dialogs do not show: each failed connection attempt with the
// database's or the driver's own message, settings that cannot be read.
using LoginNotes = std::function<void(const QString &note)>;

struct LoginOutcome {
    std::unique_ptr<Session> session; // empty when the user cancelled
    QString user;
    // What the last attempt connected to (or would have).
    QString provider;
    QString dataSource;
    // A cancelled retry dialog's fields: written into the settings at exit,
    // as the last writer.
    std::optional<LoginFields> cancelledRetry;

    bool cancelled() const { return !session; }
};

// Connects from the connection settings, asking in the login dialog when the
// password is not remembered or an attempt failed, until a connection is made
// or the user cancels. A settings value that is not a string escapes as
// ShellError. Every dialog is filled from the settings when it opens and
// written back when it closes (a cancelled retry dialog: at exit).
LoginOutcome Login(Dialogs &dialogs, const SessionOpener &openSession, const LoginNotes &notes = {});

// The write-back of a login dialog's fields; an error is shown as the
// standard error report.
void writeBack(Dialogs &dialogs, const LoginFields &fields);

// Removes the characters up to U+0020 at both ends, and nothing else.
QString trimControlAndBlanks(const QString &text);

} // namespace dbu
