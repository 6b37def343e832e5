/*
 * Each transport call is recorded first and then finished by complete. complete applies, in order,
 * the per-name virtual delay, a queued exception, then a queued failure text. Status questions are
 * counted instead of recorded. They take the scripted conditions in turn, then the standing one.
 */
#include "support/fake_transport.h"

namespace zorvi::testing {

std::unique_ptr<DiscoveryScan> FakeTransport::discover(PrinterTransportType type, DiscoveryHandlers handlers)
{
    if (discoverHandler)
        return discoverHandler(type, std::move(handlers));
    return finishedScan();
}

Task<bool> FakeTransport::complete(QString what)
{
    // Without a clock, callDuration is ignored and calls finish without delay.
    if (m_clock) {
        const auto it = callDuration.find(what);
        if (it != callDuration.end())
            co_await m_clock->delay(it->second);
    }
    // Queued exceptions come before queued failure texts. With both queued for one name, the
    // exception goes to this call and the text waits for a later one.
    if (auto &errors = scriptedErrors[what]; !errors.empty()) {
        const std::exception_ptr error = errors.front();
        errors.pop_front();
        std::rethrow_exception(error);
    }
    auto &failures = scriptedFailures[what];
    // An empty entry is used up by a call that succeeds; failAfter pads the queue this way.
    if (!failures.empty()) {
        const std::optional<QString> failure = failures.front();
        failures.pop_front();
        if (failure)
            throw ZorviError(*failure);
    }
    co_return true;
}

Task<bool> FakeTransport::connect(PrinterModel model, PrinterTransportType type)
{
    // Recording comes before completion, so a call that fails or is still delayed already shows in
    // calls.
    calls.push_back({QStringLiteral("connect"), type, std::move(model), {}});
    return complete(QStringLiteral("connect"));
}

Task<bool> FakeTransport::send(ByteList bytes, PrinterTransportType type)
{
    calls.push_back({QStringLiteral("send"), type, std::nullopt, std::move(bytes)});
    return complete(QStringLiteral("send"));
}

Task<bool> FakeTransport::disconnect(PrinterTransportType type)
{
    calls.push_back({QStringLiteral("disconnect"), type, std::nullopt, {}});
    return complete(QStringLiteral("disconnect"));
}

Task<PrinterCondition> FakeTransport::status(PrinterTransportType)
{
    ++statusQuestions;
    // A failure scripted under "status" throws before any condition is taken from the queue.
    co_await complete(QStringLiteral("status"));
    // Once the scripted answers run out, standingStatus is returned on every question.
    if (scriptedStatus.empty())
        co_return standingStatus;
    PrinterCondition next = scriptedStatus.front();
    scriptedStatus.pop_front();
    co_return next;
}

} // namespace zorvi::testing
