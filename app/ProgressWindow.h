#pragma once

#include "engine/Progress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class QProgressDialog;

namespace dbu {

class ProgressRelay;

// The phase, the table with its rows, in Russian, as the dialog shows them.
QString progressText(const ProgressState &state);
// The bar's position in thousandths; -1: nothing to measure by (a busy bar).
int progressPermille(const ProgressState &state);

// The progress dialog of the relay's work: opens at once for a snapshot, and
// for the opening of a database only when it takes a while, so that a small
// database opens without a flash. "Отмена" asks the relay to stop the work.
class ProgressWindow : public QObject {
    Q_OBJECT
public:
    ProgressWindow(ProgressRelay &relay, const QString &title);
    ~ProgressWindow() override;

    QProgressDialog *dialog() const { return m_dialog.get(); }

private:
    void show(const ProgressState &state);
    void hide();

    ProgressRelay &m_relay;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_since;
};

} // namespace dbu
