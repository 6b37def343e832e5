/*
 * Connects to one active printer at a time, sends job bytes over USB, network or Bluetooth, and
 * keeps the role-to-printer assignments in the preferences store. Queued operations are chained
 * through futures, so they run one after another in the order they were called. The active type,
 * model, key and connected flag are set together after a successful connect and cleared together
 * on disconnect. Assignments are restored from stored JSON the first time they are needed, and
 * every change writes the whole set back.
 */
#include "core/printer/printer_service.h"

#include "core/async/attempt.h"
#include "core/printer/printer_error.h"
#include "core/printer/printer_problem_error.h"
#include "core/printer/untaken_bytes_error.h"

#include <QScopeGuard>

#include <algorithm>

namespace zorvi {

namespace {

// Fallback used both for a record without a name and for an active printer whose model carries no
// name.
const QString kUnknownPrinter = QStringLiteral("Unknown Printer");

constexpr Milliseconds kSettleTime{500};
// Minimum time between a network job's last send and closing its socket; the after-send status
// check runs inside it.
constexpr Milliseconds kNetworkDisconnectPause{250};
constexpr Milliseconds kBluetoothSegmentPause{20};
// Bluetooth jobs larger than this are split into segments of at most this many bytes, with the
// short pause between them.
constexpr std::size_t kBluetoothSegmentSize = 512;

} // namespace

// Both keys are always written; an unassigned role becomes null rather than being left out.
Json ConfiguredPrinters::toJson() const
{
    Json json = Json::object();
    json["ticket"] = ticket ? ticket->toJson() : Json(nullptr);
    json["kitchen"] = kitchen ? kitchen->toJson() : Json(nullptr);
    return json;
}

// The store provider is only invoked when assignments are restored or persisted, not here.
PrinterService::PrinterService(PrinterTransport &transport, PreferencesStoreProvider store, Clock &clock, LogSink &log)
    : _transport(transport), _store(std::move(store)), _clock(clock), _logSink(log)
{
}

// --- Records -------------------------------------------------------------------------------------

PrinterData PrinterService::_normalizePrinterData(const Json &printer)
{
    // Reads a key as text, falling back when the input is not an object, the key is missing or its
    // value is null; a non-object input therefore yields all defaults, type "bluetooth" and name
    // "Unknown Printer".
    auto field = [&printer](const char *key, const QString &fallback) {
        if (!printer.is_object())
            return fallback;
        const auto it = printer.find(key);
        if (it == printer.end() || it->is_null())
            return fallback;
        return jsonValueText(*it);
    };
    return PrinterData{
        field("name", kUnknownPrinter),
        field("address", QString()),
        field("type", QStringLiteral("bluetooth")),
        field("vendorId", QString()),
        field("productId", QString()),
    };
}

PrinterTransportType PrinterService::_resolvePrinterType(const PrinterData &data)
{
    // Only the exact strings "usb" and "network" are recognised; any other type, including an
    // empty one, is treated as Bluetooth.
    if (data.type == u"usb")
        return PrinterTransportType::usb;
    if (data.type == u"network")
        return PrinterTransportType::network;
    return PrinterTransportType::bluetooth;
}

PrinterModel PrinterService::_buildPrinterModel(const PrinterData &data, PrinterTransportType type)
{
    switch (type) {
    case PrinterTransportType::bluetooth:
        return BluetoothPrinterModel{data.name, data.address};
    case PrinterTransportType::usb:
        return UsbPrinterModel{data.name, data.vendorId, data.productId};
    case PrinterTransportType::network:
        break;
    }
    // Only the address is taken, as the IP; port and timeout keep their declared defaults.
    return NetworkPrinterModel{data.address};
}

QString PrinterService::_printerKey(const PrinterData &data)
{
    // The name is left out of the identity, so renaming a record keeps its key; a network printer
    // with no IDs gives "network|<address>||".
    return data.type + u'|' + data.address + u'|' + data.vendorId + u'|' + data.productId;
}

QString PrinterService::activePrinterName() const
{
    if (!_activeModel)
        return kUnknownPrinter;
    // A network printer is named by its IP address; the others by the optional name in their
    // model, or the fallback when it is absent.
    if (const auto *network = std::get_if<NetworkPrinterModel>(&*_activeModel))
        return network->ipAddress;
    const std::optional<QString> name = std::visit(
        [](const auto &model) -> std::optional<QString> {
            // Checks at compile time whether the alternative has a name member, so USB and
            // Bluetooth return theirs and any alternative without one returns none.
            if constexpr (requires { model.name; })
                return model.name;
            else
                return std::nullopt;
        },
        *_activeModel);
    return name.value_or(kUnknownPrinter);
}

// --- Queue ---------------------------------------------------------------------------------------

Task<bool> PrinterService::_enqueuePrinterOperation(Operation operation)
{
    // Takes the current tail to wait on and installs its own unfinished future as the new tail
    // before suspending, so calls chain in arrival order even while earlier ones are still
    // waiting.
    Future<> previous = _operationQueue;
    Future<> finished;
    _operationQueue = finished;
    co_await previous;
    // Also when the operation fails: the next one must not wait forever.
    const auto markFinished = qScopeGuard([finished]() mutable { finished.setDone(); });
    // The operation's result or exception goes to this caller alone; the guard releases the next
    // operation either way.
    co_return co_await operation();
}

// --- Connection ----------------------------------------------------------------------------------

Task<bool> PrinterService::_connectToPrinterData(Json printer)
{
    // The record is normalised first, so the key and the model are built from the same defaults.
    const PrinterData data = _normalizePrinterData(printer);
    const PrinterTransportType type = _resolvePrinterType(data);
    const PrinterModel model = _buildPrinterModel(data, type);
    const QString key = _printerKey(data);

    // Switching to a different printer disconnects the old one first; the cleared state makes the
    // same-printer check below fail, so a fresh connect follows.
    if (_activePrinterKey && *_activePrinterKey != key && _activeType)
        co_await _disconnectActivePrinter();

    // Same printer already connected: a USB or Bluetooth connection is reused as it is, while a
    // network socket is closed and reconnected below.
    if (_activePrinterKey == key && _activeType == type && _activeModel && _isConnected) {
        if (type != PrinterTransportType::network)
            co_return true;
        try {
            co_await _transport.disconnect(PrinterTransportType::network);
        } catch (...) {
            // A stale socket of the same printer; the reconnect below decides.
        }
    }

    // The active fields are set only after both the connect and the settle delay succeed.
    co_await _transport.connect(model, type);
    co_await _clock.delay(kSettleTime);

    _activeType = type;
    _activeModel = model;
    _activePrinterKey = key;
    _isConnected = true;
    co_return true;
}

Task<> PrinterService::_disconnectActivePrinter()
{
    // Nothing to do when no printer is active. A failing disconnect is only logged, and the state
    // is cleared regardless, so callers never see it throw.
    if (!_activeType)
        co_return;
    try {
        co_await _transport.disconnect(*_activeType);
    } catch (...) {
        _log(QStringLiteral("[PrinterService] disconnect warning: ") + errorText(std::current_exception()));
    }
    _activeType.reset();
    _activeModel.reset();
    _activePrinterKey.reset();
    _isConnected = false;
}

// --- Sending -------------------------------------------------------------------------------------

Task<> PrinterService::_sendBytes(ByteList bytes)
{
    // Without an active printer the job is dropped with a log line and the task completes
    // normally, without an exception.
    if (!_activeType || !_activeModel) {
        _log(QStringLiteral("[PrinterService] _sendBytes: NO active printer. Aborting."));
        co_return;
    }
    const PrinterTransportType type = *_activeType;
    _log(QStringLiteral("[PrinterService] _sendBytes: start. type=%1 totalBytes=%2")
             .arg(qualifiedTransportTypeName(type), QString::number(bytes.size())));
    // attempt captures the failure so it can be logged and the connection marked down before the
    // same exception is rethrown.
    if (const Failure failure = co_await attempt(_deliver(std::move(bytes), type, *_activeModel))) {
        // A printer that refused the job is named by the job's own line.
        if (!isError<PrinterProblemError>(failure.exception))
            _log(QStringLiteral("[PrinterService] _sendBytes ERROR: ") + errorText(failure.exception));
        // Marking the printer as disconnected makes the next job's _connectIfNeeded connect again.
        _isConnected = false;
        std::rethrow_exception(failure.exception);
    }
}

Task<> PrinterService::_deliver(ByteList bytes, PrinterTransportType type, PrinterModel model)
{
    // Order matters: connect, ask the printer's status (which throws PrinterProblemError before
    // any byte goes out), then send.
    co_await _connectIfNeeded(std::move(model), type);
    co_await _checkBeforeSending(type);
    if (type == PrinterTransportType::bluetooth) {
        co_await _sendInSegments(std::move(bytes));
        // The Bluetooth status question is only scheduled, not awaited, so this job completes
        // first.
        _askAfterBluetoothJob();
    } else
        co_await _sendAtOnce(std::move(bytes), type);
}

Task<> PrinterService::_connectIfNeeded(PrinterModel model, PrinterTransportType type)
{
    // Relies on the flag alone; the model passed in is used only when a connect is actually
    // needed.
    if (_isConnected) {
        _log(QStringLiteral("[PrinterService] _sendBytes: already connected, skipping connect() call."));
        co_return;
    }
    _log(QStringLiteral("[PrinterService] _sendBytes: not connected — calling connect()"));
    co_await _transport.connect(std::move(model), type);
    _log(QStringLiteral("[PrinterService] _sendBytes: connect() returned. Waiting 500ms for socket stabilization..."));
    co_await _clock.delay(kSettleTime);
    // Set only after the settle wait, so a failure of the connect or the wait leaves it false.
    _isConnected = true;
    _log(QStringLiteral("[PrinterService] _sendBytes: socket stable. Proceeding to send."));
}

Task<> PrinterService::_sendAtOnce(ByteList bytes, PrinterTransportType type)
{
    _log(QStringLiteral("[PrinterService] _sendBytes: USB/Network — sending %1 bytes at once.").arg(bytes.size()));
    co_await _transport.send(std::move(bytes), type);
    _log(QStringLiteral("[PrinterService] _sendBytes: done."));
    // A USB printer stays connected after the job; only network printers are closed here.
    if (type != PrinterTransportType::network)
        co_return;
    _log(QStringLiteral("[PrinterService] _sendBytes: Auto-disconnecting network printer to free POS socket."));
    // The question rides in the pause, so a job takes no longer for it.
    const QDateTime pauseStarted = _clock.now();
    co_await _checkAfterSending(type);
    // Time spent asking counts toward the pause: a 180 ms question leaves a 70 ms delay, and one
    // of 250 ms or more adds no delay at all.
    const Milliseconds asked{pauseStarted.msecsTo(_clock.now())};
    if (asked < kNetworkDisconnectPause)
        co_await _clock.delay(kNetworkDisconnectPause - asked);
    const Failure closing = co_await attempt(_transport.disconnect(PrinterTransportType::network));
    // Cleared whatever the close did, so the next network job always connects again.
    _isConnected = false;
    // Bytes the printer never took were not printed; any other failure of the close changes nothing for the job.
    if (closing && isError<UntakenBytesError>(closing.exception))
        std::rethrow_exception(closing.exception);
    // Reached only when the close reported no untaken bytes.
    _noteWholeJobTaken();
}

Task<> PrinterService::_sendInSegments(ByteList bytes)
{
    const std::size_t total = bytes.size();
    // Payloads of up to 512 bytes go in one send, with no pause.
    if (total <= kBluetoothSegmentSize) {
        _log(QStringLiteral("[PrinterService] _sendBytes: small payload (%1 bytes) — sending in one call.").arg(total));
        co_await _transport.send(std::move(bytes), PrinterTransportType::bluetooth);
    } else {
        // Rounds up: 1300 bytes gives 3 segments, sent as 512, 512 and 276 bytes.
        const std::size_t segments = (total + kBluetoothSegmentSize - 1) / kBluetoothSegmentSize;
        _log(QStringLiteral("[PrinterService] _sendBytes: large payload — chunking into %1 × %2-byte segments.")
                 .arg(segments)
                 .arg(kBluetoothSegmentSize));
        for (std::size_t start = 0; start < total; start += kBluetoothSegmentSize) {
            const std::size_t end = std::min(start + kBluetoothSegmentSize, total);
            _log(QStringLiteral("[PrinterService] _sendBytes: chunk %1/%2 (%3 bytes)")
                     .arg(start / kBluetoothSegmentSize + 1)
                     .arg(segments)
                     .arg(end - start));
            // Copies the range [start, end) into its own list, so each send owns just its segment.
            ByteList segment(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
            co_await _transport.send(std::move(segment), PrinterTransportType::bluetooth);
            // No pause after the last segment.
            if (end < total)
                co_await _clock.delay(kBluetoothSegmentPause);
        }
    }
    _log(QStringLiteral("[PrinterService] _sendBytes: all bytes sent successfully!"));
}

// --- Roles ---------------------------------------------------------------------------------------

std::optional<PrinterData> PrinterService::_configuredPrinter(PrinterRole role) const
{
    // Linear search over the list; _setConfiguredPrinter keeps at most one entry per role, so the
    // first match is the only one.
    for (const auto &[assigned, data] : _configuredPrinters)
        if (assigned == role)
            return data;
    return std::nullopt;
}

void PrinterService::_setConfiguredPrinter(PrinterRole role, PrinterData data)
{
    // Replaces an existing role's record in place, keeping each role unique; a role not yet
    // present is appended.
    for (auto &[assigned, existing] : _configuredPrinters) {
        if (assigned == role) {
            existing = std::move(data);
            return;
        }
    }
    _configuredPrinters.emplace_back(role, std::move(data));
}

void PrinterService::_removeConfiguredPrinter(PrinterRole role)
{
    // Removing a role that has no entry changes nothing.
    std::erase_if(_configuredPrinters, [role](const auto &entry) { return entry.first == role; });
}

Task<> PrinterService::_ensureInitialized()
{
    // After a successful restore every later call returns at once.
    if (_initialized)
        co_return;
    if (_restoring) {
        // Another caller is restoring already; an assignment made after it finishes must not be overwritten.
        const Future<> running = *_restoring;
        co_await running;
        co_return;
    }

    Future<> restoring;
    // On failure _initialized stays false and _restoring is cleared, so the next call starts the
    // restore again.
    _restoring = restoring;
    const Failure failure = co_await attempt(_restoreConfiguredPrinters());
    _restoring.reset();
    if (failure) {
        restoring.setError(failure.exception);
        std::rethrow_exception(failure.exception);
    }
    restoring.setDone();
}

// _initialized is set even when the stored text fails to parse, which is only logged, so a corrupt
// value is not retried. A store that fails to open or read throws before that point, so the
// restore can be retried.
Task<> PrinterService::_restoreConfiguredPrinters()
{
    PreferencesStore *store = co_await _store();
    const std::optional<QString> stored = co_await store->getString(QString::fromLatin1(kConfigKey));
    // An absent or empty stored value means no assignments.
    if (stored && !stored->isEmpty()) {
        try {
            const Json decoded = Json::parse(stored->toStdString());
            if (decoded.is_object()) {
                for (const auto &[name, value] : decoded.items()) {
                    const auto role = roleFromName(QString::fromStdString(name));
                    // Keys that are not role names and values that are not objects are skipped;
                    // aliases such as "receipt" map to ticket, and missing fields get the
                    // normalised defaults.
                    if (!role || !value.is_object())
                        continue;
                    _setConfiguredPrinter(*role, _normalizePrinterData(value));
                }
            }
        } catch (...) {
            _log(QStringLiteral("[PrinterService] Failed to restore printer configuration: ")
                 + errorText(std::current_exception()));
        }
    }
    _initialized = true;
}

Task<> PrinterService::_persistConfiguredPrinters()
{
    PreferencesStore *store = co_await _store();
    // Writes the whole set each time, keyed by role name; a role without an entry is simply absent
    // from the stored object.
    Json json = Json::object();
    for (const auto &[role, data] : _configuredPrinters)
        json[roleName(role).toStdString()] = data.toJson();
    co_await store->setString(QString::fromLatin1(kConfigKey), QString::fromStdString(json.dump()));
}

Task<bool> PrinterService::_connectPrinter(Json printer, std::optional<PrinterRole> role, OnRoleConnectFailure onFailure)
{
    // A failure to connect or record is caught, so the caller gets false instead of an exception.
    const Failure failure = co_await attempt(_connectAndRecord(std::move(printer), role));
    if (!failure)
        co_return true;

    _log(QStringLiteral("[PrinterService] connectPrinter ERROR: ") + errorText(failure.exception));
    // The assignment is dropped only when a role was given and the caller asked for removal;
    // keepAssignment leaves the set-up as it was.
    if (role && onFailure == OnRoleConnectFailure::removeAssignment) {
        co_await _ensureInitialized();
        _removeConfiguredPrinter(*role);
        co_await _persistConfiguredPrinters();
    }
    // After any failure the active printer is disconnected, so the next job starts from a fresh
    // connect.
    co_await _disconnectActivePrinter();
    co_return false;
}

Task<> PrinterService::_connectAndRecord(Json printer, std::optional<PrinterRole> role)
{
    // The normalised record, not the raw JSON, is what gets connected to and stored for the role.
    const PrinterData data = _normalizePrinterData(printer);
    _log(QStringLiteral("[PrinterService] connectPrinter: connecting to %1 (%2)").arg(data.name, data.address));
    // Connecting comes first, so a role is recorded only for a printer that accepted a connection.
    co_await _connectToPrinterData(data.toJson());
    co_await _ensureInitialized();
    if (role) {
        _setConfiguredPrinter(*role, data);
        co_await _persistConfiguredPrinters();
    }
    _log(QStringLiteral("[PrinterService] connectPrinter: ready. connected=true"));
}

Task<bool> PrinterService::connectPrinter(Json printer, std::optional<PrinterRole> role)
{
    // Queued, so the connect cannot interleave with a print, a role change or another connect.
    return _enqueuePrinterOperation([this, printer = std::move(printer), role] { return _connectPrinter(printer, role); });
}

Task<bool> PrinterService::assignPrinterRole(PrinterRole role, Json printer)
{
    return _enqueuePrinterOperation([this, role, printer = std::move(printer)] { return _assignPrinterRole(role, printer); });
}

Task<bool> PrinterService::clearPrinterRole(PrinterRole role)
{
    return _enqueuePrinterOperation([this, role] { return _clearPrinterRole(role); });
}

// Assigning only records and persists the printer; it does not connect to it.
Task<bool> PrinterService::_assignPrinterRole(PrinterRole role, Json printer)
{
    co_await _ensureInitialized();
    _setConfiguredPrinter(role, _normalizePrinterData(printer));
    co_await _persistConfiguredPrinters();
    co_return true;
}

Task<bool> PrinterService::_clearPrinterRole(PrinterRole role)
{
    co_await _ensureInitialized();
    // Clearing a role that was never assigned still persists and returns true.
    _removeConfiguredPrinter(role);
    co_await _persistConfiguredPrinters();
    co_return true;
}

Task<ConfiguredPrinters> PrinterService::getConfiguredPrinters()
{
    // Not queued, so it can read the assignments while a queued change is still pending, though it
    // still waits for the first restore.
    co_await _ensureInitialized();
    co_return ConfiguredPrinters{_configuredPrinter(PrinterRole::ticket), _configuredPrinter(PrinterRole::kitchen)};
}

} // namespace zorvi
