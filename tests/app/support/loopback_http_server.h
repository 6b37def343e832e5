#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>

namespace zorvi::testing {

// Serves fixed pages on 127.0.0.1, one response per connection.
class LoopbackHttpServer final : public QObject
{
public:
    explicit LoopbackHttpServer(quint16 port = 0);
    void setPage(const QByteArray &path, const QByteArray &html) { m_pages[path] = html; }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    int requests() const { return m_requests; }

    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_pages;
    int m_requests = 0;
};

} // namespace zorvi::testing
