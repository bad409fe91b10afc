#include "SystemTexts.h"

#include <cstring>

namespace dbu {

namespace {

// Where Qt keeps the texts of errorString(): the system's messages for
// errno values (QIODevice) and its file classes' own.
bool holdsSystemErrors(const char *context)
{
    for (const char *c : {"QIODevice", "QFile", "QFileDevice", "QSaveFile", "QTemporaryFile", "QLockFile"})
        if (context && std::strcmp(context, c) == 0)
            return true;
    return false;
}

} // namespace

QString WindowQtTexts::translate(const char *context, const char *sourceText, const char *disambiguation,
                                 int n) const
{
    if (holdsSystemErrors(context))
        return {};
    return QTranslator::translate(context, sourceText, disambiguation, n);
}

QString WindowQtTexts::russianSystemText(const QString &english) const
{
    const QByteArray source = english.toUtf8();
    for (const char *context : {"QIODevice", "QFile", "QFileDevice", "QSaveFile"}) {
        const QString russian = QTranslator::translate(context, source.constData());
        if (!russian.isEmpty())
            return russian;
    }
    return english;
}

} // namespace dbu
