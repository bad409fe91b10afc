#include "Completion.h"

namespace dbu {

bool isInstallSwitch(const QString &argument)
{
    static const QString word = QStringLiteral("install");
    if (argument.size() != word.size())
        return false;
    // Only ASCII letters fold: no Unicode case folding (for example the long s).
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = argument[i].unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
        if (lower != word[i].unicode())
            return false;
    }
    return true;
}

QString completionText(std::int32_t good, std::int32_t bad)
{
    QString text = QStringLiteral("Обновление завершено. ");
    if (good > 0)
        text += QStringLiteral("Успешно: ") + QString::number(good) + QStringLiteral(". ");
    if (bad > 0)
        text += QStringLiteral("Ошибок: ") + QString::number(bad) + QStringLiteral(". ");
    return text;
}

} // namespace dbu
