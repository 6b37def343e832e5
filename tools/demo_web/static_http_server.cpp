/*
 * A minimal HTTP/1.0 server. incomingConnection buffers each connection's bytes until the blank
 * line that ends the headers. respond then parses the request line and sends either a fixed
 * override body or a file that resolvePath maps inside the root. Every response closes the
 * connection, and every connection is aborted ten seconds after it is accepted, whatever its
 * progress. The per-connection buffer lives on the heap and is freed when its socket is destroyed.
 */
#include "static_http_server.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// A connection that sends more than this gets 413, even before any header end is seen.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr int kIdleTimeoutMs = 10000;

QByteArray statusResponse(int code, const QByteArray &reason)
{
    // The body repeats the status line, e.g. "404 Not Found\n", and Content-Length counts it
    // exactly.
    const QByteArray body = QByteArray::number(code) + ' ' + reason + '\n';
    return "HTTP/1.0 " + QByteArray::number(code) + ' ' + reason + "\r\nContent-Type: text/plain\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

StaticHttpServer::StaticHttpServer(QDir root, QHash<QString, QByteArray> overrides, QObject *parent)
    : QTcpServer(parent), m_root(std::move(root)), m_overrides(std::move(overrides))
{
}

QString StaticHttpServer::resolvePath(const QDir &root, const QByteArray &requestPath)
{
    QByteArray path = requestPath;
    // The query is cut before percent-decoding, so an encoded "%3F" stays part of the file name.
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const QString decoded = QUrl::fromPercentEncoding(path);
    // Rejects any path that does not start with '/' and any decoded NUL character.
    if (!decoded.startsWith(u'/') || decoded.contains(QChar(0)))
        return {};
    const QString cleaned = QDir::cleanPath(decoded);
    // cleanPath keeps a leading "/.." where the path tries to climb above the root.
    if (cleaned.startsWith(QLatin1String("/..")))
        return {};
    QString relative = cleaned.mid(1);
    if (relative.isEmpty())
        relative = QStringLiteral("index.html");
    // Canonical paths resolve symlinks, so a link inside the root that points outside fails the
    // prefix test. canonicalFilePath is empty for a path that does not exist.
    const QString rootPath = QFileInfo(root.absolutePath()).canonicalFilePath();
    const QString candidate = QFileInfo(root.absoluteFilePath(relative)).canonicalFilePath();
    // Appending '/' stops a sibling folder such as "/srv/demo2" from passing for the root
    // "/srv/demo". It also means the root folder itself never matches.
    if (candidate.isEmpty() || !candidate.startsWith(rootPath + u'/'))
        return {};
    return QFileInfo(candidate).isFile() ? candidate : QString();
}

void StaticHttpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    auto *buffer = new QByteArray;
    // The timer uses the socket as its context, so it is dropped if the socket goes away first. It
    // aborts even a connection that is still sending.
    QTimer::singleShot(kIdleTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer is deleted when its socket is destroyed, so it lives exactly as long as the
    // socket.
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxRequestBytes) {
            socket->write(statusResponse(413, "Request Too Large"));
            socket->disconnectFromHost();
            return;
        }
        // Accepts both CRLF and bare LF header endings.
        if (buffer->contains("\r\n\r\n") || buffer->contains("\n\n"))
            respond(socket, *buffer);
    });
}

void StaticHttpServer::respond(QTcpSocket *socket, const QByteArray &request)
{
    // Only the first line is read; every header is ignored. For example, "GET /a.js?x=1 HTTP/1.0"
    // splits into three words.
    const QList<QByteArray> parts = request.left(request.indexOf('\n')).trimmed().split(' ');
    if (parts.size() < 2 || (parts[0] != "GET" && parts[0] != "HEAD")) {
        socket->write(statusResponse(405, "Method Not Allowed"));
        socket->disconnectFromHost();
        // parts.value(1) is empty when the request line had fewer than two words.
        Q_EMIT served(parts.value(1), 405);
        return;
    }
    QByteArray pathOnly = parts[1];
    if (pathOnly.contains('?'))
        pathOnly.truncate(pathOnly.indexOf('?'));

    QByteArray body;
    QByteArray type;
    // Override keys are matched without the query, so "/demo-event?name=banner" hits
    // "/demo-event". Every override body is sent as JavaScript.
    if (m_overrides.contains(QString::fromUtf8(pathOnly))) {
        body = m_overrides.value(QString::fromUtf8(pathOnly));
        type = "application/javascript; charset=utf-8";
    } else {
        // Gets the path with its query, since resolvePath strips the query itself.
        const QString file = resolvePath(m_root, parts[1]);
        QFile f(file);
        if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            socket->write(statusResponse(404, "Not Found"));
            socket->disconnectFromHost();
            Q_EMIT served(parts[1], 404);
            return;
        }
        body = f.readAll();
        type = QMimeDatabase().mimeTypeForFile(file).name().toUtf8();
        if (type.startsWith("text/") || type.endsWith("javascript"))
            type += "; charset=utf-8";
    }
    QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    // HEAD gets the same headers, including Content-Length, but no body.
    socket->write(parts[0] == "HEAD" ? head : head + body);
    socket->disconnectFromHost();
    Q_EMIT served(parts[1], 200);
}
