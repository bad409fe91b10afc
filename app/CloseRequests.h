#pragma once

#include <QObject>

namespace dbu {

// The operating system's request to end the program (SIGTERM or SIGINT on
// Linux: a desktop session that ends, a service manager, Ctrl+C) arrives as
// a close request of the main window, so a run is not cut off inside a
// statement and the settings, the record and the connection are finished as
// at any other end. Elsewhere it does nothing.
class CloseRequests : public QObject {
    Q_OBJECT
public:
    explicit CloseRequests(QObject *parent = nullptr);
    ~CloseRequests() override;

signals:
    void requested();

private:
    int m_readEnd = -1;
};

} // namespace dbu
