/*
 * Keeps one shell per set of folders. The first process takes an exclusive, non-blocking flock on
 * a lock file in each owned folder and listens on a local socket in the first folder. A later
 * process that meets a taken lock connects to that socket, sends "show\n" and waits up to five
 * seconds in all for "shown\n". The running shell answers each well-formed request by calling
 * m_onActivate, then replying and disconnecting. claim() reports first, handedOver or failed;
 * m_error stays empty when another process merely holds a lock.
 */
#include "app/session/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorvi {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
// A shell that holds the lock may still be setting up its socket; a shell that does not answer in
// this time is stuck, and a second window would not help.
constexpr int kAnswerLimitMs = 5000;

} // namespace

SingleInstance::SingleInstance(QStringList ownedFolders)
    : m_folders(std::move(ownedFolders))
{
    // Every pending connection is drained: each socket is deleted once it disconnects, and its
    // incoming data goes to answer.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

SingleInstance::~SingleInstance()
{
    // The server closes before the locks are released, so no request is accepted after another
    // shell could claim them.
    m_server.close();
    unlockAll();
}

QString SingleInstance::socketPath() const
{
    // With no folders the path is empty.
    return m_folders.isEmpty() ? QString() : QDir(m_folders.first()).filePath(QString::fromLatin1(kSocketFileName));
}

SingleInstance::Claim SingleInstance::claim()
{
    // A failure to listen returns failed while the locks stay held until destruction.
    if (lockAll())
        return listen() ? Claim::first : Claim::failed;
    // Only a held lock, where m_error is still empty, leads to asking the running shell; a folder
    // or file error fails at once.
    if (m_error.isEmpty() && askRunningShell())
        return Claim::handedOver;
    return Claim::failed;
}

bool SingleInstance::lockAll()
{
    for (const QString &folder : m_folders) {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot create %1").arg(folder);
            unlockAll();
            return false;
        }
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kLockFileName)));
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (file < 0) {
            m_error = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path));
            unlockAll();
            return false;
        }
        // The descriptor is recorded before locking, so unlockAll also closes it when flock fails.
        m_lockFiles.push_back(file);
        // A lock held elsewhere fails at once without setting m_error. unlockAll then closes every
        // file opened so far, which releases the locks taken on earlier folders.
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            unlockAll();
            return false;
        }
    }
    return true;
}

void SingleInstance::unlockAll()
{
    for (int file : m_lockFiles)
        ::close(file);
    m_lockFiles.clear();
}

bool SingleInstance::listen()
{
    // Holding the locks, this process owns the socket's name: a file left by a killed shell goes.
    QLocalServer::removeServer(socketPath());
    // Only the same user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(socketPath()))
        return true;
    m_error = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server.errorString());
    return false;
}

bool SingleInstance::askRunningShell()
{
    QElapsedTimer waited;
    waited.start();
    // Connecting is retried every 100 ms, because the lock holder may not be listening yet, until
    // 5000 ms have passed in total.
    while (waited.elapsed() < kAnswerLimitMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // Each wait gets only what is left of the limit: after 1200 ms, up to 3800 ms.
        if (socket.waitForConnected(kAnswerLimitMs - int(waited.elapsed()))) {
            socket.write(kShowRequest.data(), kShowRequest.size());
            // Reads until a whole answer has arrived or time runs out. The max keeps the timeout
            // at least 1 ms, because -1 would make Qt wait without limit.
            while (socket.bytesAvailable() < kShowAnswer.size()
                   && socket.waitForReadyRead(std::max(1, kAnswerLimitMs - int(waited.elapsed())))) {
            }
            if (socket.readAll().startsWith(kShowAnswer))
                return true;
            // A connection that gave no proper answer ends the attempt without retrying.
            break;
        }
        QThread::msleep(100);
    }
    m_error = QStringLiteral("another shell holds %1 but does not answer on %2").arg(m_folders.join(u", "), socketPath());
    return false;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    // A partial request stays buffered until a later readyRead completes it.
    if (socket->bytesAvailable() < kShowRequest.size())
        return;
    const QByteArray request = socket->read(kShowRequest.size());
    // Any other request closes the connection without activating the window.
    if (request != kShowRequest) {
        socket->disconnectFromServer();
        return;
    }
    if (m_onActivate)
        m_onActivate();
    // The reply is sent after activation, so the asking shell exits only once the running one has
    // been shown.
    socket->write(kShowAnswer.data(), kShowAnswer.size());
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace zorvi
