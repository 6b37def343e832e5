#include "virtual_printer.h"

#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

namespace zorvi {

VirtualPrinter::VirtualPrinter(Options options, QTextStream &out, QTextStream &err, QObject *parent)
    : QObject(parent), _options(std::move(options)), _out(out), _err(err)
{
    connect(&_server, &QTcpServer::newConnection, this, &VirtualPrinter::acceptPending);
}

VirtualPrinter::~VirtualPrinter()
{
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
    _dir = QDir(QDir(_options.outputDir).absolutePath());
    if (!_server.listen(_options.host, _options.port)) {
        _err << "zorvi-virtual-printer: cannot listen on " << _options.host.toString() << ":" << _options.port
             << ": " << _server.errorString() << "\n";
        _err.flush();
        return false;
    }
    const QString host = _server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(_server.serverAddress().toString())
                             : _server.serverAddress().toString();
    _out << "listening on " << host << ":" << _server.serverPort() << ", saving jobs to " << _dir.path() << "\n";
    _out.flush();
    return true;
}

void VirtualPrinter::acceptPending()
{
    while (_server.hasPendingConnections()) {
        // Beyond the limit, callers wait in the listen queue as they would for a busy printer.
        if (int(_connections.size()) >= _options.maxConnections) {
            _server.pauseAccepting();
            return;
        }
        QTcpSocket *socket = _server.nextPendingConnection();
        if (!socket)
            return;
        socket->setParent(nullptr);
        Connection connection;
        connection.socket = socket;
        connection.idle = new QTimer(socket);
        connection.idle->setSingleShot(true);
        connection.idle->setInterval(_options.idleTimeoutMs);
        connect(connection.idle, &QTimer::timeout, this, [this, socket] { endJob(socket, End::Idle); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { endJob(socket, End::Closed); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::SocketTimeoutError)
                endJob(socket, End::Closed);
        });
        connection.idle->start();
        _connections.emplace(socket, std::move(connection));
        readFrom(socket);
    }
}

void VirtualPrinter::readFrom(QTcpSocket *socket)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    Connection &connection = found->second;
    const qint64 room = _options.maxJobBytes - connection.data.size();
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    connection.data.append(socket->read(std::min(room, available)));
    connection.idle->start();
    if (available > room) {
        connection.tooLarge = true;
        endJob(socket, End::TooLarge);
    }
}

void VirtualPrinter::endJob(QTcpSocket *socket, End end)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    if (end != End::TooLarge)
        readFrom(socket); // bytes that arrived together with the close
    found = _connections.find(socket);
    if (found == _connections.end())
        return;
    Connection connection = std::move(found->second);
    _connections.erase(found);
    socket->disconnect(this);
    connection.idle->stop();
    socket->abort();
    socket->deleteLater();
    if (connection.tooLarge)
        end = End::TooLarge;

    if (!connection.data.isEmpty())
        saveJob(connection.data, end);
    if (_stopping)
        return;
    if (_options.once && _jobNumber > 0) {
        shutDown();
        return;
    }
    if (int(_connections.size()) < _options.maxConnections) {
        _server.resumeAccepting();
        QTimer::singleShot(0, this, &VirtualPrinter::acceptPending);
    }
}

void VirtualPrinter::saveJob(const QByteArray &data, End end)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stem = QStringLiteral("job-%1-%2")
                             .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                             .arg(++_jobNumber, 4, 10, QLatin1Char('0'));
    const QString binPath = _dir.filePath(stem + QStringLiteral(".bin"));
    QStringList problems;

    QSaveFile bin(binPath);
    if (!bin.open(QIODevice::WriteOnly) || bin.write(data) != data.size() || !bin.commit())
        problems << QStringLiteral("job not saved: %1").arg(bin.errorString());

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
    _out << now.toString(Qt::ISODateWithMs) << "  " << data.size() << " bytes  " << binPath;
    if (!problems.isEmpty())
        _out << "  (" << problems.join(QStringLiteral("; ")) << ")";
    _out << "\n";
    _out.flush();
}

void VirtualPrinter::shutDown()
{
    if (_stopping)
        return;
    _stopping = true;
    _server.close();
    while (!_connections.empty())
        endJob(_connections.begin()->first, End::Interrupted);
    Q_EMIT finished(0);
}

} // namespace zorvi
