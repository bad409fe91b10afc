#include "RunThread.h"

#include <QEventLoop>

#include <exception>

namespace dbu {

RunThread::RunThread() : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("run"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

RunThread::~RunThread()
{
    m_thread.quit();
    m_thread.wait();
}

void RunThread::call(const std::function<void()> &task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    m_busy = true;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            // Queued behind everything the task posted to the calling thread
            // (log rows), so those are all in when call() returns.
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    done = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    while (!done)
        loop.exec();
    m_busy = false;
    if (error)
        std::rethrow_exception(error);
}

} // namespace dbu
