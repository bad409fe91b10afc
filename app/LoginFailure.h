#pragma once

#include "engine/DbError.h"

#include <QString>

#include <exception>

namespace dbu {

// Why a connection attempt failed, as far as it is known.
enum class LoginFailure {
    Unknown,         // a wrong password among them: the database does not say more
    SettingsMissing, // there were no connection settings to try
    FileMissing,
    FileDamaged,
    FileInUse,
    DriverMissing,
};

// The cause a caught error carries (DbError's); Unknown for any other.
LoginFailure failureOf(std::exception_ptr error);

// The text of the login failure box: the fixed wrong-password text when the
// cause is not known, else the cause and what to do about it.
QString loginFailureText(LoginFailure failure);

} // namespace dbu
