/*
 * Accepts loopback connections and collects each connection's bytes until the end of the header.
 * It then answers once per connection according to the set fault, redirects and pages. Unfinished
 * request data lives in a dynamic property on the socket, and a second property marks the
 * connection as answered, so later bytes are ignored. Every request that reaches its header end
 * has its target recorded before any fault applies, so targets and requests() also count
 * connections that were reset, closed or left unanswered. closedPort finds a free port by binding
 * an ephemeral one and releasing it.
 */
#include "support/loopback_http_server.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace zorvi::testing {

LoopbackHttpServer::LoopbackHttpServer(quint16 port, const QHostAddress &address)
{
    // A failure to listen is not reported here. isListening() tells it.
    m_server.listen(address, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Parented to the server, so a socket that never disconnects is still freed along with
            // it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void LoopbackHttpServer::serve(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // Example: "GET / HTTP/1.1\r\nHost: x" arrives first and returns here. The next read adds
    // "\r\n\r\n", and the whole header is then parsed.
    if (!request.contains("\r\n\r\n") || socket->property("served").toBool())
        return;
    socket->setProperty("served", true);
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    // A proxied https request is kept as "CONNECT host:443". Any other request keeps its bare
    // target, which is an absolute address when the request came through the proxy.
    m_targets << (method == "CONNECT" ? "CONNECT " + target : target);
    switch (m_fault) {
    case Fault::reset: {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        const linger abortive{1, 0};
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        socket->abort();
        return;
    }
    case Fault::close:
        socket->disconnectFromHost();
        return;
    case Fault::neverAnswer:
        return;
    case Fault::none:
        break;
    }
    QByteArray response;
    QByteArray body;
    if (method == "CONNECT") {
        response = "HTTP/1.1 502 Bad Gateway\r\n";
    } else if (m_redirects.contains(target)) {
        // Redirects are checked before pages, so a path set as both gets the 302.
        response = "HTTP/1.1 302 Found\r\nLocation: " + m_redirects.value(target) + "\r\n";
    } else if (m_pages.contains(target)) {
        response = "HTTP/1.1 200 OK\r\n";
        body = m_pages.value(target);
    } else {
        response = "HTTP/1.1 404 Not Found\r\n";
        body = "not here";
    }
    // Every answer carries a length and closes the connection. For the 404, the body "not here"
    // gives Content-Length 8.
    response += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

quint16 LoopbackHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // The port is free only at the moment it is returned. Another process may take it afterwards,
    // which is why callers check isListening.
    probe.close();
    return port;
}

} // namespace zorvi::testing
