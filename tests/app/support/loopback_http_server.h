#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>

namespace zorvi::testing {

// Serves fixed pages and redirects on a loopback address, one response per connection, and
// records the target of every request that reached it. As a proxy (the engine's proxy setting
// pointed at it) it records the requests that left for other hosts: "CONNECT host:443" for https,
// the absolute address for http.
class LoopbackHttpServer final : public QObject
{
public:
    // What the server does with a request instead of answering.
    enum class Fault {
        none,
        reset,       // drops the connection with a reset
        close,       // closes the connection without a word
        neverAnswer, // keeps the connection open and says nothing
    };

    explicit LoopbackHttpServer(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    void setPage(const QByteArray &path, const QByteArray &html) { m_pages[path] = html; }
    void setRedirect(const QByteArray &path, const QByteArray &location) { m_redirects[path] = location; }
    void setFault(Fault fault) { m_fault = fault; }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(m_server.serverAddress().toString()).arg(port()).arg(path);
    }
    int requests() const { return int(m_targets.size()); }
    // The request targets in order of arrival: paths, absolute addresses, or "CONNECT host:port".
    const QList<QByteArray> &targets() const { return m_targets; }

    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_pages;
    QMap<QByteArray, QByteArray> m_redirects;
    Fault m_fault = Fault::none;
    QList<QByteArray> m_targets;
};

} // namespace zorvi::testing
