#pragma once

#include "engine/DbError.h"

#include <QString>

namespace dbu::test {

// "Ok" when `action` succeeds, else the message of the database error it
// threw: how a test states what a statement or a logon was answered.
template <class Action>
QString okOrMessage(Action &&action)
{
    try {
        action();
        return QStringLiteral("Ok");
    } catch (const DbError &e) {
        return e.message();
    }
}

} // namespace dbu::test
