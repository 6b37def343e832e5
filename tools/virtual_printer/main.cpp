// zorvi-virtual-printer [--listen HOST:PORT] [--out DIR] [--once] ...: a receipt printer on a raw
// TCP port that keeps every job with its previews instead of printing it.
#include "virtual_printer.h"

#include "preview/receipt_render.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket pair used as a self-pipe: the signal handler writes to end [1] and the event loop
// watches end [0]. Both ends stay at -1 until socketpair succeeds.
int signalPipe[2] = {-1, -1};

// Only write(2) is called here, because it is async-signal-safe; the value of the byte does not
// matter.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

QString usage()
{
    return QStringLiteral(
        "usage: zorvi-virtual-printer [--listen HOST:PORT] [--out DIR] [--once]\n"
        "                             [--idle-timeout SECONDS] [--max-connections N] [--max-job-bytes N]\n"
        "                             [--paper ok|near-end|out] [--cover open|closed] [--offline]\n"
        "                             [--no-status] [--busy] [--refuse-connections] [--control HOST:PORT]\n"
        "Takes print jobs like a network receipt printer (one job per connection) and saves each as\n"
        "DIR/job-*.bin with .txt and .png previews; prints one line per job and per change of state.\n"
        "Answers the status requests DLE EOT 1 to 4 at once in every state; they are not part of the\n"
        "saved job. While the paper is out, the cover open or it is offline, it takes at most 4096 job\n"
        "bytes per connection (the sender then stalls) and holds the jobs that end, saving them when it\n"
        "can print again; a job's bytes are saved as received, less the status requests.\n"
        "  --listen HOST:PORT      address to listen on (default 127.0.0.1:9100; port 0 picks one)\n"
        "  --out DIR               where jobs go (default ./virtual-printer-out, created if missing)\n"
        "  --once                  exit after the first job\n"
        "  --idle-timeout SECONDS  end a job when nothing arrives for this long (default 10)\n"
        "  --max-connections N     clients served at once; others wait (default 64)\n"
        "  --max-job-bytes N       longer jobs are cut off (default 16777216)\n"
        "  --paper ok|near-end|out the paper roll at start (default ok)\n"
        "  --cover open|closed     the cover at start (default closed)\n"
        "  --offline               start offline\n"
        "  --no-status             never answer status requests, like a one-way printer\n"
        "  --busy                  one connection at a time; others wait until it closes\n"
        "  --refuse-connections    reset every connection at once, like a port in use by another host\n"
        "  --control HOST:PORT     take state changes, one per line, answered \"ok\" or \"error: ...\":\n"
        "                          paper ok|near-end|out, cover open|closed, online, offline,\n"
        "                          status on|off, refuse on|off; \"paper left BYTES\": the paper runs\n"
        "                          out once that many more job bytes are printed (mid-job, on cue);\n"
        "                          \"state\" answers the current state\n");
}

// Splits at the last colon and strips square brackets, so "[::1]:9100" gives ::1 and port 9100.
// "localhost" maps to the IPv4 loopback address and port 0 is accepted. On failure, address and
// port are left unchanged.
bool parseEndpoint(const QString &text, QHostAddress &address, quint16 &port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Rejects text with no colon and an empty host such as ":9100".
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    // toUInt fails on a sign or non-digits; anything above 65535 is refused as well.
    if (!ok || number > 65535)
        return false;
    QHostAddress parsed;
    if (host == QLatin1String("localhost"))
        parsed = QHostAddress::LocalHost;
    else if (!parsed.setAddress(host))
        return false;
    address = parsed;
    port = quint16(number);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    zorvi::useOffscreenRenderingPlatform();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);

    zorvi::VirtualPrinter::Options options;
    const QStringList arguments = app.arguments().mid(1);
    // Every argument error prints its reason and then the usage text to standard error, and exits
    // with 2.
    auto bad = [&](const QString &reason) {
        err << "zorvi-virtual-printer: " << reason << "\n" << usage();
        err.flush();
        return 2;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Consumes the next argument by advancing i, so the loop skips it. It returns false when
        // the option is the last word.
        auto value = [&](QString *result) {
            if (i + 1 >= arguments.size())
                return false;
            *result = arguments[++i];
            return true;
        };
        QString text;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            out << usage();
            return 0;
        } else if (argument == QLatin1String("--once")) {
            options.once = true;
        } else if (argument == QLatin1String("--listen")) {
            if (!value(&text) || !parseEndpoint(text, options.host, options.port))
                return bad(QStringLiteral("--listen needs HOST:PORT, e.g. 127.0.0.1:9100"));
        } else if (argument == QLatin1String("--control")) {
            zorvi::VirtualPrinter::Endpoint control;
            if (!value(&text) || !parseEndpoint(text, control.host, control.port))
                return bad(QStringLiteral("--control needs HOST:PORT, e.g. 127.0.0.1:9101"));
            options.control = control;
        } else if (argument == QLatin1String("--paper")) {
            // level stays empty both when the value is missing and when the name is unknown, so
            // both give the same error.
            const auto level = value(&text) ? zorvi::paperLevelNamed(text) : std::nullopt;
            if (!level)
                return bad(QStringLiteral("--paper needs ok, near-end or out"));
            options.state.paper = *level;
        } else if (argument == QLatin1String("--cover")) {
            if (!value(&text) || (text != QLatin1String("open") && text != QLatin1String("closed")))
                return bad(QStringLiteral("--cover needs open or closed"));
            options.state.coverOpen = text == QLatin1String("open");
        } else if (argument == QLatin1String("--offline")) {
            options.state.offline = true;
        } else if (argument == QLatin1String("--no-status")) {
            options.state.answersStatus = false;
        } else if (argument == QLatin1String("--refuse-connections")) {
            options.state.refusesConnections = true;
        } else if (argument == QLatin1String("--busy")) {
            // Both --busy and --max-connections set the same field, so whichever comes last wins.
            options.maxConnections = 1;
        } else if (argument == QLatin1String("--out")) {
            if (!value(&text) || text.isEmpty())
                return bad(QStringLiteral("--out needs a folder"));
            options.outputDir = text;
        } else if (argument == QLatin1String("--idle-timeout")) {
            bool ok = false;
            // For example, 0.5 gives 500 ms. The max keeps a tiny value such as 0.0001 at 1 ms
            // instead of 0.
            const double seconds = value(&text) ? text.toDouble(&ok) : 0;
            if (!ok || seconds <= 0 || seconds > 86400)
                return bad(QStringLiteral("--idle-timeout needs a number of seconds"));
            options.idleTimeoutMs = std::max(1, int(seconds * 1000));
        } else if (argument == QLatin1String("--max-connections")) {
            bool ok = false;
            const int count = value(&text) ? text.toInt(&ok) : 0;
            if (!ok || count < 1 || count > 4096)
                return bad(QStringLiteral("--max-connections needs a number from 1 to 4096"));
            options.maxConnections = count;
        } else if (argument == QLatin1String("--max-job-bytes")) {
            bool ok = false;
            const qint64 bytes = value(&text) ? text.toLongLong(&ok) : 0;
            // 1 << 30 is 1073741824, the upper bound named in the message.
            if (!ok || bytes < 1 || bytes > (qint64(1) << 30))
                return bad(QStringLiteral("--max-job-bytes needs a number from 1 to 1073741824"));
            options.maxJobBytes = bytes;
        } else {
            return bad(QStringLiteral("unknown argument %1").arg(argument));
        }
    }

    // Signals only wake the event loop; the job in progress is saved there, not in the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        err << "zorvi-virtual-printer: cannot set up signal handling\n";
        return 1;
    }
    // With SIGPIPE ignored, a write to a closed client socket fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    zorvi::VirtualPrinter printer(options, out, err);
    // A signal that arrives before this notifier exists leaves its byte in the socket, and the
    // notifier reports it once the event loop runs.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &printer, [&] {
        char byte;
        // Reads one byte per activation and calls shutDown each time a signal arrives.
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        printer.shutDown();
    });
    QObject::connect(&printer, &zorvi::VirtualPrinter::finished, &app, [&](int code) {
        // Queued, so that the exit takes effect only after the finished signal has returned to the
        // event loop.
        QMetaObject::invokeMethod(&app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    });
    // When start fails, main returns 1 without entering the event loop.
    if (!printer.start())
        return 1;
    return app.exec();
}
