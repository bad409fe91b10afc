#pragma once

#include "ConnectionSettings.h"

#include <QString>

namespace dbu {

// Every modal dialog and message box of the shell goes through this, so the
// program can run with nobody to answer (unattended installs, tests), and so
// the run, which knows no widgets, can ask from its own thread.
class Dialogs {
public:
    enum class Icon { Information, Stop };

    virtual ~Dialogs() = default;
    // Shows the login dialog modally, filled with fields; fields then hold
    // what the dialog held when it closed, confirmed or not. True for OK.
    virtual bool askLogin(LoginFields &fields) = 0;
    // A modal message box with an OK button; the texts are plain text.
    // details: the text behind "Show Details…"; empty: none.
    virtual void messageBox(Icon icon, const QString &caption, const QString &text, const QString &details = {}) = 0;
};

// On screen, for a person.
class WidgetDialogs : public Dialogs {
public:
    bool askLogin(LoginFields &fields) override;
    void messageBox(Icon icon, const QString &caption, const QString &text, const QString &details = {}) override;
};

// Nobody to answer: a dialog counts as Cancel, a message box as its only
// button. Both are noted on stderr so an installer's log shows what happened.
class UnattendedDialogs : public Dialogs {
public:
    bool askLogin(LoginFields &fields) override;
    void messageBox(Icon icon, const QString &caption, const QString &text, const QString &details = {}) override;
};

// Passes every call on to dialogs on the application's (GUI) thread, waiting
// for the answer; called on that thread, it passes it on directly.
class GuiThreadDialogs : public Dialogs {
public:
    explicit GuiThreadDialogs(Dialogs &dialogs) : m_dialogs(dialogs) {}
    bool askLogin(LoginFields &fields) override;
    void messageBox(Icon icon, const QString &caption, const QString &text, const QString &details = {}) override;

private:
    Dialogs &m_dialogs;
};

// One line on stderr, at once.
void printError(const QString &line);

} // namespace dbu
