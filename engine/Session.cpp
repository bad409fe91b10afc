// The backend-independent part of a session: the held statement text, the
// parameter check done once for every backend, and the reads in which NULL
// and a missing row are 0 or the empty text.

#include "Session.h"

#include "DbError.h"

#include <cmath>
#include <optional>

namespace dbu {

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

} // namespace

QStringList parameterMarkers(const QString &text)
{
    QStringList names;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // Skip to the closing quote; a doubled quote stays inside.
            for (++i; i < n; ++i) {
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c)
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == u':' && i + 1 < n && isNameStart(text[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(text[end]))
                ++end;
            names << text.mid(i + 1, end - i - 1);
            i = end - 1;
        }
    }
    return names;
}

void Session::setText(const QString &text)
{
    close();
    m_text = text;
    m_markers = m_paramCheck ? parameterMarkers(text) : QStringList();
}

void Session::checkParameters() const
{
    if (!m_markers.isEmpty())
        throw DbError(QStringLiteral("Parameter :%1 has no value: the statement uses parameter markers, "
                                     "but no values are bound")
                          .arg(m_markers.first()));
}

void Session::send(bool query)
{
    close();
    checkParameters();
    if (m_beforeStatement)
        m_beforeStatement();
    try {
        sendWaitingOutBusy(query);
    } catch (const DbError &error) {
        if (m_observer)
            m_observer(query, m_text, &error.message());
        throw;
    }
    if (m_observer)
        m_observer(query, m_text, nullptr);
}

void Session::sendWaitingOutBusy(bool query)
{
    const auto once = [&] {
        if (query)
            doOpen(m_text);
        else
            doExecute(m_text);
    };
    if (!m_busyWait) {
        once();
        return;
    }
    std::optional<DbError> refusal;
    const auto tried = [&](WaitReason &) {
        try {
            once();
            return true;
        } catch (const DbError &error) {
            if (!isBusyError(error))
                throw;
            refusal = error;
            return false;
        }
    };
    QString caption = m_busyCaption ? m_busyCaption() : QString();
    if (caption.isEmpty())
        caption = m_text.simplified().left(120);
    if (!m_busyWait->until(WaitReason{WaitReason::Kind::BusyObject, std::nullopt, caption}, tried))
        throw *refusal;
}

void Session::open()
{
    send(true);
    m_open = true;
}

void Session::close()
{
    if (!m_open)
        return;
    m_open = false;
    doClose();
}

void Session::execute()
{
    send(false);
}

bool Session::eof() { return !m_open || doEof(); }

bool Session::next()
{
    if (eof())
        return false;
    doNext();
    return !doEof();
}

std::int64_t Session::rowCount() { return m_open ? doRowCount() : 0; }

std::int64_t Session::toInt(const Value &value)
{
    if (value.isNull)
        return 0;
    const QString t = value.text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = t.toDouble(&ok);
    if (ok && std::isfinite(real) && std::fabs(real) < 9.2e18)
        return static_cast<std::int64_t>(std::llround(real));
    throw DbError(QStringLiteral("The value \"%1\" cannot be read as an integer").arg(value.text));
}

std::int64_t Session::firstInt() { return (m_open && !doEof()) ? toInt(doValue(0)) : 0; }

QString Session::firstText() { return (m_open && !doEof()) ? doValue(0).text : QString(); }

std::int64_t Session::intByName(const QString &column)
{
    return (m_open && !doEof()) ? toInt(doValueByName(column)) : 0;
}

QString Session::textByName(const QString &column)
{
    return (m_open && !doEof()) ? doValueByName(column).text : QString();
}

} // namespace dbu
