// The floor any window with text pays: a list with one Cyrillic row in the
// main window's font (Arial, 13 pixels), shown and painted, then quit.
#include <QApplication>
#include <QTableWidget>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTableWidget list(1, 2);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    list.setFont(font);
    list.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Создание таблицы \"Journal_Correct\"")));
    list.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Ok")));
    list.resize(378, 312);
    list.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
