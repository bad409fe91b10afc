#pragma once

#include <QString>
#include <QTranslator>

namespace dbu {

// Qt's own texts in Russian for the window (buttons, "Показать подробности…"),
// but not the system's error texts Qt gives as a file's errorString(): those
// go to stderr and into run records, which are English.
class WindowQtTexts : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    // The Russian form of a system error text Qt gave in English, for the
    // window; the text itself where Qt has none.
    QString russianSystemText(const QString &english) const;
    // The one installed by installRussianQtTexts(); null before.
    static const WindowQtTexts *installed();
};

} // namespace dbu
