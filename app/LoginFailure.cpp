/*
 * Turns a caught connection error into the text shown to the user, in two steps. failureOf reduces
 * the exception to a LoginFailure, and loginFailureText picks the message for that value. In both,
 * whatever has no case of its own leaves the switch and reaches the Unknown answer at the end.
 */
#include "LoginFailure.h"

namespace dbu {

LoginFailure failureOf(std::exception_ptr error)
{
    try {
        // An exception_ptr cannot be looked into, so it is thrown again for the catch clauses to
        // sort by type. error must not be null: rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        switch (e.cause()) {
        case DbCause::FileMissing:
            return LoginFailure::FileMissing;
        case DbCause::FileDamaged:
            return LoginFailure::FileDamaged;
        case DbCause::FileInUse:
            return LoginFailure::FileInUse;
        case DbCause::DriverMissing:
            return LoginFailure::DriverMissing;
        // Listed instead of a default label, so that a compiler checking enum switches can point
        // out a DbCause added later.
        case DbCause::Unknown:
            break;
        }
    } catch (...) {
    }
    return LoginFailure::Unknown;
}

QString loginFailureText(LoginFailure failure)
{
    switch (failure) {
    case LoginFailure::Unknown:
        break;
    case LoginFailure::SettingsMissing:
        return QStringLiteral("Настройки подключения не найдены. Укажите базу данных, пользователя и пароль в окне "
                              "подключения: они будут сохранены.");
    case LoginFailure::FileMissing:
        return QStringLiteral("Файл базы данных не найден. Проверьте путь к нему в поле «База данных» (путь, по "
                              "которому он искался, — в подробностях).");
    case LoginFailure::FileDamaged:
        return QStringLiteral("Файл базы данных повреждён, и открыть его нельзя. Файл оставлен без изменений: "
                              "сохраните его копию и восстановите базу данных из резервной копии или обратитесь в "
                              "поддержку (что именно повреждено — в подробностях).");
    case LoginFailure::FileInUse:
        return QStringLiteral("Файл базы данных занят другим процессом. Дождитесь, пока он закончит работу (или "
                              "закройте программу, открывшую базу данных), и подключитесь снова.");
    case LoginFailure::DriverMissing:
        // %1 is the pointer width of this process in bits: 8-byte pointers give 64, 4-byte ones
        // 32.
        return QStringLiteral("Не найден драйвер для подключения к базе данных. Установите %1-разрядный "
                              "ODBC-драйвер Oracle (он входит в клиент Oracle) или создайте источник данных ODBC с "
                              "именем из поля «База данных» (что искалось — в подробностях).")
            .arg(sizeof(void *) * 8);
    }
    return QStringLiteral("Неверное имя пользователя или пароль!");
}

} // namespace dbu
