// Qt's own dialog texts in Russian on Windows, from the translations the
// package ships beside the program (CTest's copy lies beside this test).
#include "app/Program.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(QtTexts, ComeFromTheTranslationsBesideTheProgram)
{
    int argc = 1;
    char name[] = "windows_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    dbu::installRussianQtTexts();
    EXPECT_EQ(QCoreApplication::translate("QMessageBox", "Show Details..."),
              QStringLiteral("Показать подробности..."));
}
