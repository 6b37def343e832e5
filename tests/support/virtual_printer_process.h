#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zorvi::testing {

// The zorvi-virtual-printer tool as a child process: it listens on `address` (port 0 picks a free
// one), saves each job in `outDir` and reports each on a line of its standard output. With
// "--control HOST:PORT" among the extra arguments its state can be changed while it runs.
class VirtualPrinterProcess
{
public:
    VirtualPrinterProcess(const QString &program, const QHostAddress &address, quint16 port, const QString &outDir,
                          const QStringList &extraArguments = {});
    ~VirtualPrinterProcess();
    VirtualPrinterProcess(const VirtualPrinterProcess &) = delete;
    VirtualPrinterProcess &operator=(const VirtualPrinterProcess &) = delete;

    // The port it listens on; 0 when it did not say it listens.
    quint16 port() const { return m_port; }

    // The port of its control protocol; 0 without "--control".
    quint16 controlPort() const { return m_controlPort; }
    // Sends one control line ("paper out", "cover open", "refuse on"...) and returns the answer
    // line ("ok" or "error: ..."); empty when it did not answer within `timeoutMs`.
    QString control(const QString &line, int timeoutMs = 5000);

    // The next line it printed, or an empty text after `timeoutMs`.
    QString nextLine(int timeoutMs = 15000);
    // The next line that reports a saved job, passing over state changes, held and refused jobs.
    QString nextJobLine(int timeoutMs = 15000);
    // The .bin path of a job line ("TIME  N bytes  PATH  (note)").
    static QString binPath(const QString &line);
    // The saved .bin files, in the order in which they were saved.
    QStringList jobFiles() const;
    // What a saved file holds; empty when it cannot be read.
    static QByteArray savedBytes(const QString &path);

    QProcess process;

private:
    QString m_outDir;
    QHostAddress m_address;
    quint16 m_port = 0;
    quint16 m_controlPort = 0;
};

} // namespace zorvi::testing
