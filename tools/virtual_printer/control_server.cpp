#include "control_server.h"

#include <QTcpSocket>

namespace zorvi {

namespace {

// No command is near this long; a caller that sends more without a line end is not a client.
constexpr qint64 kLongestLine = 256;

} // namespace

ControlServer::ControlServer(Handler handler, QObject *parent) : QObject(parent), _handler(std::move(handler))
{
    connect(&_server, &QTcpServer::newConnection, this, &ControlServer::acceptPending);
}

bool ControlServer::listen(const QHostAddress &host, quint16 port)
{
    return _server.listen(host, port);
}

void ControlServer::acceptPending()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QString line = QString::fromUtf8(socket->readLine(kLongestLine)).trimmed();
                socket->write((_handler(line) + u'\n').toUtf8());
            }
            if (socket->bytesAvailable() > kLongestLine)
                socket->abort();
        });
    }
}

} // namespace zorvi
