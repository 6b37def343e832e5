/*
 * Runs the virtual printer's accept, read and save cycle. acceptPending gives each socket a
 * Connection with its own idle timer. readFrom pulls bytes through the status filter into the job,
 * limited by the job size, the held receive window and any remaining paper. endJob takes the last
 * bytes, then either saves the job or holds it. control and useUpPaper change the state through
 * stateChanged, which saves held jobs and reads again from every connection once printing is
 * possible; shutDown saves held jobs and interrupts every open connection.
 */
#include "virtual_printer.h"

#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace zorvi {

namespace {

// What a receipt printer takes into its receive buffer while it cannot print; the rest waits in
// the network's buffers and then in the sender's.
constexpr qint64 kHeldReceiveBytes = 4096;
// Kept small, like a printer's, so that a printer that stops reading stalls its sender soon.
constexpr int kSocketReceiveBufferBytes = 8192;
// Caps Qt's per-socket buffer, so unread bytes stay in the kernel's small buffer and push back on
// the sender.
constexpr qint64 kSocketReadBufferBytes = 4096;

QString endpointText(const QHostAddress &address, quint16 port)
{
    // IPv6 addresses are bracketed so the port suffix stays unambiguous, as in "[::1]:9100".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return host + u':' + QString::number(port);
}

} // namespace

VirtualPrinter::VirtualPrinter(Options options, QTextStream &out, QTextStream &err, QObject *parent)
    : QObject(parent), _options(std::move(options)), _out(out), _err(err),
      _control([this](const QString &line) { return control(line); })
{
    connect(&_server, &QTcpServer::newConnection, this, &VirtualPrinter::acceptPending);
}

VirtualPrinter::~VirtualPrinter()
{
    // Sockets are unparented on accept, so they are deleted here; disconnecting first keeps their
    // disconnected signal from reaching endJob during destruction.
    for (auto &[socket, connection] : _connections) {
        socket->disconnect(this);
        delete socket;
    }
}

bool VirtualPrinter::start()
{
    if (!QDir().mkpath(_options.outputDir)) {
        _err << "zorvi-virtual-printer: cannot create " << _options.outputDir << "\n";
        _err.flush();
        return false;
    }
    // Made absolute once, so the printed save location and every job path are full paths.
    _dir = QDir(QDir(_options.outputDir).absolutePath());
    if (!_server.listen(_options.host, _options.port)) {
        _err << "zorvi-virtual-printer: cannot listen on " << _options.host.toString() << ":" << _options.port
             << ": " << _server.errorString() << "\n";
        _err.flush();
        return false;
    }
    // Accepted connections take the listening socket's buffer size.
    ::setsockopt(int(_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &kSocketReceiveBufferBytes,
                 sizeof kSocketReceiveBufferBytes);
    if (_options.control && !_control.listen(_options.control->host, _options.control->port)) {
        _err << "zorvi-virtual-printer: cannot listen for control on "
             << endpointText(_options.control->host, _options.control->port) << ": " << _control.errorString() << "\n";
        _err.flush();
        return false;
    }
    _out << "listening on " << endpointText(_server.serverAddress(), _server.serverPort()) << ", saving jobs to "
         << _dir.path() << "\n";
    if (_options.control)
        _out << "control on " << endpointText(_control.address(), _control.port()) << "\n";
    // Only a start state that differs from the default is announced.
    if (!(_options.state == PrinterState{}))
        _out << timestamp() << "  state: " << _options.state.description() << "\n";
    _out.flush();
    return true;
}

void VirtualPrinter::acceptPending()
{
    while (_server.hasPendingConnections()) {
        // Beyond the limit, callers wait in the listen queue as they would for a busy printer.
        if (!_options.state.refusesConnections && int(_connections.size()) >= _options.maxConnections) {
            // endJob resumes accepting once a connection closes and the count drops below the
            // limit.
            _server.pauseAccepting();
            return;
        }
        QTcpSocket *socket = _server.nextPendingConnection();
        if (!socket)
            return;
        // Detached from the server so the socket lives until endJob or refuse deletes it.
        socket->setParent(nullptr);
        if (_options.state.refusesConnections) {
            refuse(socket);
            continue;
        }
        socket->setReadBufferSize(kSocketReadBufferBytes);
        Connection connection;
        connection.socket = socket;
        connection.idle = new QTimer(socket);
        connection.idle->setSingleShot(true);
        connection.idle->setInterval(_options.idleTimeoutMs);
        // The timer restarts whenever a chunk is taken; if it fires while the printer cannot
        // print, it re-arms instead of ending the job.
        connect(connection.idle, &QTimer::timeout, this, [this, socket] {
            // A sender stalled by a printer that cannot print is not idle.
            if (!_options.state.canPrint())
                _connections.at(socket).idle->start();
            else
                endJob(socket, End::Idle);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { endJob(socket, End::Closed); });
        // Socket timeout errors are ignored; any other error ends the job as if the client had
        // closed.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::SocketTimeoutError)
                endJob(socket, End::Closed);
        });
        connection.idle->start();
        _connections.emplace(socket, std::move(connection));
        // Reads at once whatever is already waiting, rather than waiting for the next readyRead.
        readFrom(socket);
    }
}

// Like a port that is in use by another host: the connection is reset at once.
void VirtualPrinter::refuse(QTcpSocket *socket)
{
    _out << timestamp() << "  refused a connection from " << socket->peerAddress().toString() << "\n";
    _out.flush();
    // Linger on with a zero timeout makes abort send a TCP reset instead of closing normally.
    const struct linger reset {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
    socket->deleteLater();
}

void VirtualPrinter::readFrom(QTcpSocket *socket, bool takeEverything)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    Connection &connection = found->second;
    const bool canPrint = _options.state.canPrint();
    bool took = false;
    for (;;) {
        // Example: while blocked with 5000 bytes taken and printedBytes 2000, the window allows
        // 4096 - 3000 = 1096 more; while printing with 300 bytes of paper left, one pass takes at
        // most 300.
        qint64 allowance = _options.maxJobBytes - connection.data.size();
        if (!canPrint && !takeEverything)
            allowance = std::min(allowance, kHeldReceiveBytes - (connection.data.size() - connection.printedBytes));
        if (canPrint && _options.state.paperLeft)
            allowance = std::min(allowance, *_options.state.paperLeft);
        const qint64 available = socket->bytesAvailable();
        if (available <= 0 || allowance <= 0)
            break;
        const QByteArray chunk = socket->read(std::min(allowance, available));
        const qint64 before = connection.data.size();
        // data.size() - before counts only job bytes, so status requests answered here use no
        // paper.
        connection.requests.feed(chunk, connection.data, [&](int request) { answerStatus(socket, request); });
        if (canPrint)
            connection.printedBytes = connection.data.size();
        took = true;
        // When the roll has just run out, stateChanged has already run; the recursive call starts
        // over with canPrint false, so the rest is limited by the held window.
        if (canPrint && _options.state.paperLeft && useUpPaper(connection.data.size() - before)) {
            readFrom(socket, takeEverything);
            return;
        }
    }
    if (took)
        connection.idle->start();
    // The job is cut off only when the limit is reached with more bytes still waiting; a job
    // exactly at the limit that then closes is kept whole.
    if (connection.data.size() >= _options.maxJobBytes && socket->bytesAvailable() > 0) {
        connection.tooLarge = true;
        endJob(socket, End::TooLarge);
    }
}

bool VirtualPrinter::useUpPaper(qint64 printed)
{
    qint64 &left = *_options.state.paperLeft;
    // Clamped at zero; reaching zero clears the countdown and sets the paper to Out.
    left = std::max<qint64>(0, left - printed);
    if (left > 0)
        return false;
    _options.state.paperLeft.reset();
    _options.state.paper = escpos::PaperLevel::Out;
    stateChanged();
    return true;
}

void VirtualPrinter::answerStatus(QTcpSocket *socket, int request)
{
    // Each request gets a one-byte answer, or no reply at all when answersStatus is off.
    if (_options.state.answersStatus)
        socket->write(QByteArray(1, char(escpos::statusAnswer(request, _options.state.status()))));
}

void VirtualPrinter::endJob(QTcpSocket *socket, End end)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    // Skipped for TooLarge, whose call comes from readFrom and must not read past the limit.
    if (end != End::TooLarge)
        readFrom(socket, true); // bytes that arrived together with the close were received
    // The final read can end the job itself at the size limit, so the entry is looked up again.
    found = _connections.find(socket);
    if (found == _connections.end())
        return;
    // Moved out and erased before the abort, so signals raised by the abort find no entry and the
    // job cannot end twice.
    Connection connection = std::move(found->second);
    _connections.erase(found);
    socket->disconnect(this);
    connection.idle->stop();
    socket->abort();
    socket->deleteLater();
    if (connection.tooLarge)
        end = End::TooLarge;
    // Bytes the filter still holds as a possibly unfinished request are returned to the job.
    connection.data.append(connection.requests.pending());

    if (!connection.data.isEmpty()) {
        // Interrupted jobs are saved even when printing is blocked, since the shutdown gives them
        // no later chance.
        if (_options.state.canPrint() || end == End::Interrupted) {
            saveJob(connection.data, end);
        } else {
            _out << timestamp() << "  " << connection.data.size() << " bytes  held: "
                 << escpos::problemText(_options.state.status()) << "\n";
            _out.flush();
            _held.push_back({std::move(connection.data), end});
        }
    }
    if (_stopping)
        return;
    // With once, the first saved job stops the printer; a held job does not count, because
    // _jobNumber only grows in saveJob.
    if (_options.once && _jobNumber > 0) {
        shutDown();
        return;
    }
    if (int(_connections.size()) < _options.maxConnections) {
        _server.resumeAccepting();
        // Deferred so connections waiting in the listen queue are taken after this call returns.
        QTimer::singleShot(0, this, &VirtualPrinter::acceptPending);
    }
}

void VirtualPrinter::saveJob(const QByteArray &data, End end, const QString &heldFor)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The counter is zero-padded to four digits, so job 7 ends in "-0007"; this keeps names unique
    // within one millisecond.
    const QString stem = QStringLiteral("job-%1-%2")
                             .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                             .arg(++_jobNumber, 4, 10, QLatin1Char('0'));
    const QString binPath = _dir.filePath(stem + QStringLiteral(".bin"));
    QStringList problems;

    QSaveFile bin(binPath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial .bin.
    if (!bin.open(QIODevice::WriteOnly) || bin.write(data) != data.size() || !bin.commit())
        problems << QStringLiteral("job not saved: %1").arg(bin.errorString());

    // Previews are still made if the .bin failed; each failure is added to the job's log line and
    // does not stop the others.
    const ReceiptDocument document = interpretEscPos(data);
    QSaveFile text(_dir.filePath(stem + QStringLiteral(".txt")));
    const QByteArray textBytes = renderReceiptText(document).toUtf8();
    if (!text.open(QIODevice::WriteOnly) || text.write(textBytes) != textBytes.size() || !text.commit())
        problems << QStringLiteral("text preview not saved: %1").arg(text.errorString());
    QString error;
    if (!writeReceiptPng(document, _dir.filePath(stem + QStringLiteral(".png")), &error))
        problems << QStringLiteral("picture not saved: %1").arg(error);

    switch (end) {
    case End::Closed: break;
    case End::Idle: problems << QStringLiteral("ended after %1 ms without data").arg(_options.idleTimeoutMs); break;
    case End::TooLarge: problems << QStringLiteral("cut off at %1 bytes").arg(_options.maxJobBytes); break;
    case End::Interrupted: problems << QStringLiteral("interrupted by shutdown"); break;
    }
    if (!heldFor.isEmpty())
        problems << QStringLiteral("never printed: %1").arg(heldFor);
    _out << now.toString(Qt::ISODateWithMs) << "  " << data.size() << " bytes  " << binPath;
    if (!problems.isEmpty())
        _out << "  (" << problems.join(QStringLiteral("; ")) << ")";
    _out << "\n";
    _out.flush();
}

QString VirtualPrinter::control(const QString &line)
{
    if (line == u"state")
        return _options.state.description();
    // Applied to a copy so a rejected line leaves the state untouched, and stateChanged runs only
    // when something actually differs.
    PrinterState next = _options.state;
    const QString error = applyControlLine(line, next);
    if (!error.isEmpty())
        return error;
    if (!(next == _options.state)) {
        _options.state = next;
        stateChanged();
    }
    return QStringLiteral("ok");
}

void VirtualPrinter::stateChanged()
{
    _out << timestamp() << "  state: " << _options.state.description() << "\n";
    _out.flush();
    if (!_options.state.canPrint() || _stopping)
        return;
    // "When I load paper it prints all my past requests": what was held comes out first, in order.
    std::vector<HeldJob> held = std::exchange(_held, {});
    // Held jobs are saved before open connections are read, so they keep their place in the order.
    for (const HeldJob &job : held)
        saveJob(job.data, job.end);
    std::vector<QTcpSocket *> open;
    for (const auto &[socket, connection] : _connections)
        open.push_back(socket);
    // The sockets are copied first, because readFrom can end a job and erase it from _connections
    // during the loop.
    for (QTcpSocket *socket : open)
        readFrom(socket);
    // A held job saved here also counts for once.
    if (_options.once && _jobNumber > 0)
        shutDown();
}

QString VirtualPrinter::timestamp() const
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

void VirtualPrinter::shutDown()
{
    if (_stopping)
        return;
    _stopping = true;
    _server.close();
    const QString heldFor = escpos::problemText(_options.state.status());
    // Each held job is saved with the reason it never printed.
    for (const HeldJob &job : std::exchange(_held, {}))
        saveJob(job.data, job.end, heldFor);
    // endJob erases each entry, so the loop ends; with _stopping set, endJob neither resumes
    // accepting nor calls shutDown again.
    while (!_connections.empty())
        endJob(_connections.begin()->first, End::Interrupted);
    Q_EMIT finished(0);
}

} // namespace zorvi
