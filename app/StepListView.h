#pragma once

#include "engine/StepLog.h"

#include <QObject>
#include <QTableWidget>

#include <atomic>
#include <functional>

namespace dbu {

// The step log in the main window: a report-style list of two columns
// (caption, result) without headers, with grid lines and no editing. Every
// cell shows its whole text in a tooltip; rows are selected several at a
// time, Ctrl+A selects all, Ctrl+C copies the selected rows as text
// (caption, tab, result), and the context menu offers the same and "Save
// log…".
class StepListView : public QTableWidget, public StepLog {
    Q_OBJECT
public:
    explicit StepListView(QWidget *parent = nullptr);

    int appendRow(const QString &caption) override;
    void setResult(int row, const QString &result) override;

    QString caption(int row) const;
    QString result(int row) const;

    // The selected rows (all rows when none is selected: false), one line each.
    QString rowsAsText(bool selectedOnly) const;
    void copySelection() const;
    // What "Save log…" writes; unset: the rows as text.
    void setLogText(std::function<QString()> logText) { m_logText = std::move(logText); }
    QString logText() const;
    // Asks for a file and writes logText() into it.
    void saveLog();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<QString()> m_logText;
    int m_firstWidth = -1;
};

// A step log to write to from the run's thread: rows reach the view through
// queued signals, in order; row numbers are handed out at once.
class StepLogRelay : public QObject, public StepLog {
    Q_OBJECT
public:
    explicit StepLogRelay(StepListView *view);

    int appendRow(const QString &caption) override;
    void setResult(int row, const QString &result) override;

signals:
    void rowAppended(const QString &caption);
    void resultSet(int row, const QString &result);

private:
    std::atomic<int> m_rows{0};
};

} // namespace dbu
