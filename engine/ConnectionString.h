#pragma once

#include <QMap>
#include <QString>

namespace dbu {

// "Provider=…;Password=…;User ID=…;Data Source=…". A value holding ';', '=',
// a quote or outer blanks is quoted by connection-string rules, so a typed
// value can never add or change an attribute; other values stand unchanged.
QString buildConnectionString(const QString &provider, const QString &password, const QString &user,
                              const QString &dataSource);

// Quotes one value when it needs it (see above).
QString quoteConnectionValue(const QString &value);

// The attributes of a connection string, keys in lower case; a key given
// twice keeps its last value. Throws DbError on a malformed text (an unclosed
// quote, text after a closing quote, an attribute without "=" or without a
// name); the message never quotes the text, which holds the password.
QMap<QString, QString> parseConnectionString(const QString &text);

struct ConnectionAttributes {
    QString provider;
    QString password;
    QString user;
    QString dataSource;
};

// The text with the value of every password attribute (PWD=, Password=) of
// a connection string, ODBC's braced form included, replaced by "***".
QString maskedPasswords(const QString &text);

// The four attributes that Login builds ("User ID" and "Data Source").
ConnectionAttributes connectionAttributes(const QString &text);

} // namespace dbu
