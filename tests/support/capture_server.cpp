/*
 * Plays a raw TCP printer on loopback: each accepted connection becomes a heap-held Job, so the
 * socket lambdas can keep a reference to it while m_jobs grows. The mode fixed at construction
 * decides per connection whether bytes are read through a QTcpSocket, left unread on a bare
 * descriptor, or refused at once. take is the only read path. When answerStatusAs has been called,
 * it answers status requests and keeps them out of the job's bytes.
 */
#include "support/capture_server.h"

#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace zorvi::testing {

void resetOnClose(qintptr descriptor)
{
    // Linger on with a zero timeout makes close send a reset and drop unsent data.
    const linger option{1, 0};
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

CaptureServer::CaptureServer(Mode mode, qint64 resetAfter) : m_mode(mode), m_resetAfter(resetAfter) {}

CaptureServer::~CaptureServer()
{
    // Bare descriptors belong to no QObject, so they are closed here; adopted sockets are children
    // of the server.
    for (qintptr descriptor : m_unreadDescriptors)
        ::close(static_cast<int>(descriptor));
}

bool CaptureServer::start(const QString &address, quint16 port)
{
    return listen(QHostAddress(address), port);
}

QList<QByteArray> CaptureServer::finishedJobs() const
{
    QList<QByteArray> jobs;
    for (const auto &job : m_jobs)
        if (job->closedByPeer)
            jobs.append(job->bytes);
    return jobs;
}

void CaptureServer::incomingConnection(qintptr descriptor)
{
    // A Job is made even for modes that record nothing, so connectionCount counts every accepted
    // connection.
    m_jobs.push_back(std::make_unique<Job>());
    Job &job = *m_jobs.back();
    switch (m_mode) {
    case Mode::neverRead: {
        // Kept as a bare descriptor: a Qt socket would read into its own buffer behind our back.
        const int small = 4096;
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_unreadDescriptors.push_back(descriptor);
        return;
    }
    case Mode::closeOnAccept:
        ::close(static_cast<int>(descriptor));
        return;
    case Mode::record:
    case Mode::resetMidJob:
        adopt(descriptor, job);
        return;
    }
}

void CaptureServer::adopt(qintptr descriptor, Job &job)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, &job] {
        take(*socket, job);
        // The threshold is checked after a whole read, so a reset job may hold more than
        // m_resetAfter bytes. The flag keeps the reset from running twice.
        if (m_mode == Mode::resetMidJob && job.bytes.size() >= m_resetAfter && !job.reset) {
            job.reset = true;
            resetOnClose(socket->socketDescriptor());
            socket->abort();
            socket->deleteLater();
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, &job] {
        // After abort the socket is closed, so only a peer close leaves bytes to collect here.
        if (socket->isOpen())
            take(*socket, job);
        // A reset job is never counted as finished, even when a disconnect follows.
        if (!job.reset)
            job.closedByPeer = true;
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [&job](QAbstractSocket::SocketError error) {
        // A remote close is the normal end of a job; any other socket error marks the job reset.
        if (error != QAbstractSocket::RemoteHostClosedError)
            job.reset = true;
    });
}

void CaptureServer::take(QTcpSocket &socket, Job &job)
{
    const QByteArray received = socket.readAll();
    if (!m_statusAnswers) {
        job.bytes.append(received);
        return;
    }
    // Bytes that are not status requests go on into job.bytes; each request is answered with one
    // byte.
    job.statusRequests.feed(received, job.bytes, [&](int request) {
        socket.write(QByteArray(1, char(escpos::statusAnswer(request, *m_statusAnswers))));
    });
}

} // namespace zorvi::testing
