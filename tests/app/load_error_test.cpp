#include "app/webview/load_error.h"

#include <gtest/gtest.h>

using namespace zorvi;
using Kind = WebResourceErrorKind;

TEST(LoadError, KindsOfTheEnginesNetworkErrors)
{
    const struct {
        const char *domain;
        int code;
        Kind kind;
    } cases[] = {
        {"g-io-error-quark", 39, Kind::connect},    // connection refused
        {"g-io-error-quark", 44, Kind::connect},    // connection reset or closed before the answer
        {"g-io-error-quark", 34, Kind::connect},    // server hung up in the middle of its answer
        {"g-io-error-quark", 37, Kind::connect},    // host unreachable
        {"g-io-error-quark", 38, Kind::connect},    // network unreachable: no network, or it changed
        {"g-io-error-quark", 45, Kind::connect},    // not connected
        {"g-resolver-error-quark", 0, Kind::hostLookup},
        {"g-resolver-error-quark", 1, Kind::hostLookup}, // name server unreachable
        {"g-io-error-quark", 28, Kind::hostLookup},
        {"g-io-error-quark", 24, Kind::timeout},
        {"g-resolver-error-quark", 2, Kind::other},
        {"g-io-error-quark", 19, Kind::other},      // cancelled
        {"g-tls-error-quark", 3, Kind::other},      // a certificate that does not verify is no outage
        {"WebKitNetworkError", 302, Kind::other},
        {"WebKitPolicyError", 104, Kind::other},
        {"soup-session-error-quark", 39, Kind::other}, // the code only means something in its own domain
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyLoadError(QString::fromLatin1(c.domain), c.code), c.kind) << c.domain << " " << c.code;
}

TEST(LoadError, DescriptionNamesTheTextAndTheCode)
{
    const WebResourceError error =
        webResourceError(u"g-io-error-quark", 39, QStringLiteral("Could not connect to 127.0.0.1: Connection refused"));
    EXPECT_EQ(error.description, "Could not connect to 127.0.0.1: Connection refused (g-io-error-quark 39)");
    EXPECT_EQ(error.kind, Kind::connect);
    EXPECT_EQ(error.code, 39);

    // Texts holding place markers of their own, as an address or a server's message may.
    const struct {
        const char *message;
        const char *description;
    } rows[] = {
        {"Cannot resolve %1.example", "Cannot resolve %1.example (g-io-error-quark 39)"},
        {"Bad request %2 %1 %99", "Bad request %2 %1 %99 (g-io-error-quark 39)"},
        {"100% sure", "100% sure (g-io-error-quark 39)"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(webResourceError(u"g-io-error-quark", 39, QString::fromUtf8(row.message)).description,
                  QString::fromUtf8(row.description))
            << row.message;
}
