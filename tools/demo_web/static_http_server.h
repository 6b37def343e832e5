#pragma once

#include <QDir>
#include <QHash>
#include <QTcpServer>

// Serves the files of one folder over plain HTTP to loopback clients: just enough for the
// built-in demo web app. GET and HEAD only; nothing outside the folder is ever served.
class StaticHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    StaticHttpServer(QDir root, QHash<QString, QByteArray> overrides, QObject *parent = nullptr);

    // Pure: the file below `root` that a request path names, or an empty string when it names none.
    static QString resolvePath(const QDir &root, const QByteArray &requestPath);

Q_SIGNALS:
    // After each answered request: the path asked for (with its query) and the status sent.
    void served(const QByteArray &path, int status);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void respond(class QTcpSocket *socket, const QByteArray &request);

    QDir m_root;
    // Paths answered with fixed content instead of a file (e.g. the demo's settings script).
    QHash<QString, QByteArray> m_overrides;
};
