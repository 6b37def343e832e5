#include "platform/printer_answers.h"

#include "core/printer/byte_list.h"
#include "platform/first_signal.h"

#include <QIODevice>

#include <optional>

namespace zorvi {

namespace {

// The last request answered: the fault and the paper are known (paper out can come early).
bool fullyAnswered(const escpos::PrinterStatus &status)
{
    return status.fault != escpos::PrinterFault::Unknown && status.paper != escpos::PaperLevel::Unknown;
}

} // namespace

PrinterAnswers::PrinterAnswers(QIODevice &connection) : m_connection(connection)
{
    QObject::connect(&connection, &QIODevice::readyRead, &m_reader, [this] {
        const QByteArray received = m_connection.readAll();
        if (m_asking)
            m_answers += received;
    });
}

Task<escpos::PrinterStatus> PrinterAnswers::ask(Milliseconds bound)
{
    // Whatever came before the question answers something else.
    m_connection.readAll();
    m_answers.clear();
    m_asking = true;
    const QByteArray requests = toRawBytes(escpos::statusRequests());
    if (m_connection.write(requests) != requests.size()) {
        m_asking = false;
        co_return escpos::PrinterStatus{};
    }

    FirstSignal<bool> done(bound, false);
    done.on(&m_connection, &QIODevice::readyRead,
            [this]() -> std::optional<bool> {
                if (fullyAnswered(escpos::readStatusAnswers(m_answers)))
                    return true;
                return std::nullopt;
            })
        .on(&m_connection, &QIODevice::readChannelFinished, [] { return false; })
        .on(&m_connection, &QIODevice::aboutToClose, [] { return false; })
        .on(&m_connection, &QObject::destroyed, [] { return false; });
    co_await done.wait();
    m_asking = false;
    co_return escpos::readStatusAnswers(m_answers);
}

} // namespace zorvi
