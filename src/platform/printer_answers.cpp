#include "platform/printer_answers.h"

#include "core/printer/byte_list.h"
#include "platform/first_signal.h"

#include <QIODevice>

#include <optional>

namespace zorvi {

namespace {

// How often a question behind a job looks at whether the job is still moving.
constexpr Milliseconds kStillComingPoll{20};
// A wait that only `stillComing` ends; the timer needs some limit.
constexpr Milliseconds kLongestLateWait{24 * 60 * 60 * 1000};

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

Task<escpos::PrinterStatus> PrinterAnswers::ask(Milliseconds bound, std::function<bool()> stillComing)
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

    auto answered = [this]() -> std::optional<bool> {
        if (fullyAnswered(escpos::readStatusAnswers(m_answers)))
            return true;
        return std::nullopt;
    };
    auto watchConnection = [&](FirstSignal<bool> &wait) {
        wait.on(&m_connection, &QIODevice::readyRead, answered)
            .on(&m_connection, &QIODevice::readChannelFinished, [] { return false; })
            .on(&m_connection, &QIODevice::aboutToClose, [] { return false; })
            .on(&m_connection, &QObject::destroyed, [] { return false; });
    };
    FirstSignal<bool> done(bound, false);
    watchConnection(done);
    co_await done.wait();
    if (!answered() && stillComing && stillComing()) {
        FirstSignal<bool> late(kLongestLateWait, false);
        watchConnection(late);
        late.poll(kStillComingPoll, [&]() -> std::optional<bool> {
            if (answered())
                return true;
            if (!stillComing())
                return false;
            return std::nullopt;
        });
        co_await late.wait();
    }
    m_asking = false;
    co_return escpos::readStatusAnswers(m_answers);
}

} // namespace zorvi
