/*
 * Parses the command line, requires --root, and checks that --listen names a loopback HOST:PORT.
 * It then builds a small settings script from the two demo flags and starts a StaticHttpServer on
 * the folder plus three fixed paths. Each answered request is printed to standard output and
 * flushed at once, so a process reading the pipe sees it without delay. The exit code is 0 after
 * help, 2 for bad arguments, 1 when it cannot listen, and otherwise whatever the event loop
 * returns.
 */
#include "static_http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

// Serves the built-in demo web app on a loopback address.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Serves a folder over HTTP on a loopback address (built-in demo).");
    parser.addHelpOption();
    parser.addOption({"listen", "Address to listen on (HOST:PORT, loopback only).", "host:port", "127.0.0.1:8765"});
    parser.addOption({"root", "Folder to serve.", "dir"});
    parser.addOption({"autoprint", "Tell the demo page to print its sample tickets by itself."});
    parser.addOption({"paper-out-round",
                      "With --autoprint: after the samples the page also opens the drawer and plays a paper-out round, "
                      "asking for /demo-event?name=paper-out and ?name=banner when the demo command is to act."});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.isSet("root")) {
        std::fprintf(stderr, "zorvi-demo-web: --root is required\n%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString listen = parser.value("listen");
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portOk = false;
    const QHostAddress host(listen.left(colon));
    const quint16 port = listen.mid(colon + 1).toUShort(&portOk);
    // colon <= 0 covers both a missing colon (-1) and an empty host. isNull rejects any text that
    // is not a literal address, so a host name such as "localhost" is refused.
    if (colon <= 0 || !portOk || host.isNull() || !host.isLoopback()) {
        std::fprintf(stderr, "zorvi-demo-web: --listen must be a loopback HOST:PORT\n");
        return 2;
    }
    // With only --autoprint set, the script is "window.ZORVI_DEMO = { autoprint: true,
    // paperOutRound: false };".
    const QByteArray settings = QByteArray("window.ZORVI_DEMO = { autoprint: ")
                                + (parser.isSet("autoprint") ? "true" : "false")
                                + ", paperOutRound: " + (parser.isSet("paper-out-round") ? "true" : "false") + " };\n";
    // The page asks for /demo-finished once it has printed its samples by itself, and for
    // /demo-event when the demo command is to do something (each request is logged).
    StaticHttpServer server(QDir(parser.value("root")), {{QStringLiteral("/demo-settings.js"), settings},
                                                         {QStringLiteral("/demo-finished"), QByteArray()},
                                                         {QStringLiteral("/demo-event"), QByteArray()}});
    // Called for every answered request, including 404 and 405 answers.
    QObject::connect(&server, &StaticHttpServer::served, &server, [](const QByteArray &path, int status) {
        std::printf("zorvi-demo-web: %d %s\n", status, path.constData());
        if (path.startsWith("/demo-finished?failed="))
            std::printf("zorvi-demo-web: the page has printed its samples; failed steps: %s\n",
                        path.mid(int(sizeof "/demo-finished?failed=") - 1).constData());
        std::fflush(stdout);
    });
    if (!server.listen(host, port)) {
        std::fprintf(stderr, "zorvi-demo-web: cannot listen on %s: %s\n", qPrintable(listen), qPrintable(server.errorString()));
        return 1;
    }
    std::printf("zorvi-demo-web: serving %s on http://%s/\n", qPrintable(parser.value("root")), qPrintable(listen));
    std::fflush(stdout);
    return app.exec();
}
