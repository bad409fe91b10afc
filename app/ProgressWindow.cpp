#include "ProgressWindow.h"

#include "ProgressRelay.h"

#include <QLocale>
#include <QProgressDialog>

namespace dbu {

namespace {

// A database that opens within this shows no dialog.
constexpr qint64 openingQuietMs = 500;

QString count(std::int64_t n)
{
    return QLocale(QLocale::Russian).toString(qlonglong(n));
}

QString megabytes(std::int64_t bytes)
{
    return count((bytes + (1 << 19)) >> 20);
}

QString bytesRead(const ProgressState &s)
{
    if (s.total <= 0)
        return QStringLiteral("Прочитано %1 МБ").arg(megabytes(s.done));
    return QStringLiteral("Прочитано %1 из %2 МБ").arg(megabytes(s.done), megabytes(s.total));
}

} // namespace

QString progressText(const ProgressState &s)
{
    switch (s.stage) {
    case ProgressStage::OpeningDatabase:
        return QStringLiteral("Открытие базы данных…\n") + bytesRead(s);
    case ProgressStage::ReadingSchema:
        return QStringLiteral("Чтение схемы…");
    case ProgressStage::CheckingSnapshot:
        return QStringLiteral("Проверка снимка…\n") + bytesRead(s);
    case ProgressStage::CopyingRows:
        break;
    }
    const QString phase = QStringLiteral("Копирование строк…");
    if (s.table.isEmpty())
        return phase;
    if (s.tableExpected >= 0)
        return phase + QStringLiteral("\n%1: %2 из %3 строк").arg(s.table, count(s.tableRows), count(s.tableExpected));
    return phase + QStringLiteral("\n%1: %2 строк").arg(s.table, count(s.tableRows));
}

int progressPermille(const ProgressState &s)
{
    // Reading the schema has no measure: the files it loads on the way (the
    // bare schema in the stand-in) are no part of the live database's.
    if (s.total <= 0 || s.stage == ProgressStage::ReadingSchema)
        return -1;
    return int(std::min<std::int64_t>(1000, s.done * 1000 / s.total));
}

ProgressWindow::ProgressWindow(ProgressRelay &relay, const QString &title)
    : m_relay(relay), m_dialog(std::make_unique<QProgressDialog>())
{
    m_dialog->setWindowTitle(title);
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumWidth(360);
    m_dialog->setRange(0, 1000);
    // Qt's dialog opens itself once its minimum duration passed; it waits for show() here.
    m_dialog->reset();
    m_dialog->hide();
    connect(m_dialog.get(), &QProgressDialog::canceled, this, [this] { m_relay.requestCancel(); });
    connect(&relay, &ProgressRelay::begun, this, [this] { m_since.start(); });
    connect(&relay, &ProgressRelay::changed, this, &ProgressWindow::show);
    connect(&relay, &ProgressRelay::ended, this, &ProgressWindow::hide);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::show(const ProgressState &state)
{
    if (!m_dialog->isVisible()) {
        if (state.stage == ProgressStage::OpeningDatabase && m_since.isValid() && m_since.elapsed() < openingQuietMs)
            return;
        m_dialog->show();
    }
    m_dialog->setLabelText(progressText(state));
    const int permille = progressPermille(state);
    if (permille < 0) {
        m_dialog->setRange(0, 0);
    } else {
        m_dialog->setRange(0, 1000);
        m_dialog->setValue(permille);
    }
}

void ProgressWindow::hide()
{
    m_dialog->hide();
    m_since.invalidate();
}

} // namespace dbu
