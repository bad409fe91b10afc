#include "StepListView.h"

#include "SystemTexts.h"

#include "engine/PrivateFile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>

#include <algorithm>

namespace dbu {

namespace {
constexpr int captionWidth = 300;
}

StepListView::StepListView(QWidget *parent) : QTableWidget(0, 2, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setColumnWidth(0, captionWidth);
    setColumnWidth(1, 50);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
}

int StepListView::appendRow(const QString &caption)
{
    // Follow the newest row, unless the user has scrolled back to read.
    const bool follow = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    const int row = rowCount();
    insertRow(row);
    auto *captionItem = new QTableWidgetItem(caption);
    captionItem->setToolTip(caption);
    setItem(row, 0, captionItem);
    setItem(row, 1, new QTableWidgetItem());
    // Fully in view, the bottom row too.
    if (follow)
        scrollToBottom();
    return row;
}

void StepListView::setResult(int row, const QString &result)
{
    QTableWidgetItem *cell = item(row, 1);
    cell->setText(result);
    cell->setToolTip(result);
}

void StepListView::resizeEvent(QResizeEvent *event)
{
    // The caption column takes the width the list gains over its first size.
    if (m_firstWidth < 0)
        m_firstWidth = event->size().width();
    setColumnWidth(0, std::max(captionWidth, captionWidth + event->size().width() - m_firstWidth));
    QTableWidget::resizeEvent(event);
}

QString StepListView::caption(int row) const
{
    return item(row, 0)->text();
}

QString StepListView::result(int row) const
{
    return item(row, 1)->text();
}

QString StepListView::rowsAsText(bool selectedOnly) const
{
    QString text;
    for (int row = 0; row < rowCount(); ++row) {
        if (selectedOnly && !selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        text += caption(row) + u'\t' + result(row) + u'\n';
    }
    return text;
}

void StepListView::copySelection() const
{
    const QString text = rowsAsText(true);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QString StepListView::logText() const
{
    return m_logText ? m_logText() : rowsAsText(false);
}

void StepListView::saveLog()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал"), QString(),
                                                      QStringLiteral("Текстовые файлы (*.log *.txt)"));
    if (path.isEmpty())
        return;
    // A copy of the run record: the owner's alone, as the record is.
    QSaveFile file(path);
    const QByteArray bytes = logText().toUtf8();
    QString problem = openPrivate(file, QIODevice::WriteOnly);
    if (problem.isEmpty() && file.write(bytes) != bytes.size())
        problem = file.errorString();
    if (problem.isEmpty())
        problem = commitPrivate(file);
    // The system's reason in Russian where Qt has it, as the rest of the box.
    if (const WindowQtTexts *texts = WindowQtTexts::installed(); texts && !problem.isEmpty())
        problem = texts->russianSystemText(problem);
    if (!problem.isEmpty())
        QMessageBox::critical(this, QStringLiteral("Сохранить журнал"),
                              QStringLiteral("Журнал не сохранён в %1: %2").arg(path, problem));
}

void StepListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void StepListView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Копировать"), this, &StepListView::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    menu.addAction(QStringLiteral("Выделить всё"), this, &QAbstractItemView::selectAll)
        ->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Сохранить журнал…"), this, &StepListView::saveLog);
    menu.exec(event->globalPos());
}

StepLogRelay::StepLogRelay(StepListView *view) : QObject(view)
{
    connect(this, &StepLogRelay::rowAppended, view, [view](const QString &caption) { view->appendRow(caption); },
            Qt::QueuedConnection);
    connect(this, &StepLogRelay::resultSet, view, &StepListView::setResult, Qt::QueuedConnection);
}

int StepLogRelay::appendRow(const QString &caption)
{
    emit rowAppended(caption);
    return m_rows++;
}

void StepLogRelay::setResult(int row, const QString &result)
{
    emit resultSet(row, result);
}

} // namespace dbu
