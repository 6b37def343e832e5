#include "app/webview/load_error.h"

namespace zorvi {

namespace {

// GIO's error codes (GIOErrorEnum) and GResolver's (GResolverError), fixed by GLib's ABI.
enum GioCode {
    gioTimedOut = 24,
    gioHostNotFound = 28,
    gioPartialInput = 34,
    gioHostUnreachable = 37,
    gioNetworkUnreachable = 38,
    gioConnectionRefused = 39,
    gioConnectionClosed = 44,
    gioNotConnected = 45,
};
enum ResolverCode { resolverNotFound = 0, resolverTemporaryFailure = 1 };

} // namespace

WebResourceErrorKind classifyLoadError(QStringView domain, int code)
{
    if (domain == u"g-resolver-error-quark") {
        // A temporary failure is what a machine without a network (or without its name server) gets.
        return code == resolverNotFound || code == resolverTemporaryFailure ? WebResourceErrorKind::hostLookup
                                                                            : WebResourceErrorKind::other;
    }
    if (domain != u"g-io-error-quark")
        return WebResourceErrorKind::other;
    switch (code) {
    case gioConnectionRefused:
    case gioHostUnreachable:
    case gioNetworkUnreachable: // no network, or the network changed under the connection
    case gioConnectionClosed:   // reset or closed by the server before it answered
    case gioNotConnected:
    case gioPartialInput:       // the server hung up in the middle of its answer
        return WebResourceErrorKind::connect;
    case gioHostNotFound:
        return WebResourceErrorKind::hostLookup;
    case gioTimedOut:
        return WebResourceErrorKind::timeout;
    default:
        return WebResourceErrorKind::other;
    }
}

WebResourceError webResourceError(QStringView domain, int code, const QString &message)
{
    WebResourceError error;
    // In one step: a second arg() would fill a "%1" that the engine's message itself holds.
    error.description = QStringLiteral("%1 (%2 %3)").arg(message, domain.toString(), QString::number(code));
    error.kind = classifyLoadError(domain, code);
    error.code = code;
    return error;
}

} // namespace zorvi
