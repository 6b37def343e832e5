#pragma once

#include "core/async/clock.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_transport.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zorvi::testing {

// Records every call in order; each call can be told to fail. Optionally takes virtual
// time of its own per call, so time-limit tests can hold an operation in flight.
class FakeTransport final : public PrinterTransport
{
public:
    struct Call {
        QString what; // "connect", "send", "disconnect"
        PrinterTransportType type;
        std::optional<PrinterModel> model;
        ByteList bytes;
    };

    explicit FakeTransport(Clock *clock = nullptr) : m_clock(clock) {}

    std::vector<Call> calls;
    // One-shot failures: the next matching call (by name) throws this text.
    std::map<QString, std::deque<std::optional<QString>>> scriptedFailures;
    std::map<QString, std::deque<std::exception_ptr>> scriptedErrors;
    // Virtual time each call of that name takes before completing.
    std::map<QString, Milliseconds> callDuration;
    // Discovery: what each type's scan reports when started.
    std::function<std::unique_ptr<DiscoveryScan>(PrinterTransportType, DiscoveryHandlers)> discoverHandler;

    void failNext(const QString &what, const QString &error) { scriptedFailures[what].push_back(error); }
    // The next call of that name throws this very error (for failures that callers tell apart by type).
    void failNextWith(const QString &what, std::exception_ptr error) { scriptedErrors[what].push_back(std::move(error)); }
    // Lets `count` calls of that name succeed before the failing one.
    void failAfter(const QString &what, int count, const QString &error)
    {
        for (int i = 0; i < count; ++i)
            scriptedFailures[what].push_back(std::nullopt);
        scriptedFailures[what].push_back(error);
    }

    QStringList callNames() const
    {
        QStringList names;
        for (const Call &call : calls)
            names << call.what + u':' + transportTypeName(call.type);
        return names;
    }
    ByteList sentBytes() const
    {
        ByteList all;
        for (const Call &call : calls)
            if (call.what == u"send")
                all.insert(all.end(), call.bytes.begin(), call.bytes.end());
        return all;
    }
    std::vector<std::size_t> sendSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const Call &call : calls)
            if (call.what == u"send")
                sizes.push_back(call.bytes.size());
        return sizes;
    }

    // Status questions are counted apart from `calls`, so tables of calls read as before. Each
    // question takes the next scripted answer, then `standingStatus` (by default: no answer), and
    // the virtual time of callDuration["status"].
    int statusQuestions = 0;
    std::deque<PrinterCondition> scriptedStatus;
    PrinterCondition standingStatus;

    std::unique_ptr<DiscoveryScan> discover(PrinterTransportType type, DiscoveryHandlers handlers) override;
    Task<bool> connect(PrinterModel model, PrinterTransportType type) override;
    Task<bool> send(ByteList bytes, PrinterTransportType type) override;
    Task<bool> disconnect(PrinterTransportType type) override;
    Task<PrinterCondition> status(PrinterTransportType type) override;

private:
    Task<bool> complete(QString what);
    Clock *m_clock;
};

} // namespace zorvi::testing
