#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace zorvi {

// The virtual printer's control port: one command per line, each answered by one line.
class ControlServer : public QObject {
    Q_OBJECT
public:
    // Turns a command line into its answer line.
    using Handler = std::function<QString(const QString &line)>;

    ControlServer(Handler handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &host, quint16 port);
    QString errorString() const { return _server.errorString(); }
    QHostAddress address() const { return _server.serverAddress(); }
    quint16 port() const { return _server.serverPort(); }

private:
    void acceptPending();

    Handler _handler;
    QTcpServer _server;
};

} // namespace zorvi
