#include "core/shell/build_settings.h"
#include "core/shell/uri.h"
#include "core/shell/zorvi_domain_policy.h"

#include <gtest/gtest.h>

using namespace zorvi;

namespace {

ZorviDomainPolicy testPolicy()
{
    return ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {QStringLiteral("www.google.com"), QStringLiteral("www.gstatic.com")},
                             {QStringLiteral(".tawk.to")});
}

struct AddressCase {
    const char *url;
    bool topLevel;
    bool embedded;
};

// The embedded column is the embedded rule alone; the web view consults it only in addition to
// the top-level rule, which is why the service domain itself is refused there.
const AddressCase kAddressCases[] = {
    // The service domain and its subdomains over https, whatever the port, path, query or fragment.
    {"https://zorvi.mx", true, false},
    {"https://zorvi.mx/", true, false},
    {"https://app.zorvi.mx/login?next=/pos#top", true, false},
    {"https://a.b.c.zorvi.mx:8443/p", true, false},
    {"https://zorvi.mx:/", true, false},
    {"HTTPS://APP.ZORVI.MX/ORDERS", true, false},
    {"https://App.Zorvi.Mx", true, false},
    {"http://app.zorvi.mx/", false, false},
    {"wss://app.zorvi.mx/", false, false},
    // Hosts that only look alike.
    {"https://evilzorvi.mx/", false, false},
    {"https://zorvi.mx.evil.com/", false, false},
    {"https://app.zorvi.mx.evil.com/", false, false},
    {"https://.zorvi.mx/", false, false},
    {"https://zorvi.mx./", false, false},
    {"https://app.zorvi.mx./", false, false},
    {"https://zorvi.mx@evil.com/", false, false},
    {"https://zorvi.mx:443@evil.com/", false, false},
    {"https://evil.com@zorvi.mx/", true, false},
    {"https://a@b@zorvi.mx/", false, false},
    {"https://evil.com\\@zorvi.mx/", false, false},
    {"https://evil.com\\.zorvi.mx/", false, false},
    {"https://zorvi.mx evil.com/", false, false},
    {"https://app.zorvi.mx\t.evil.com/", false, false},
    {" https://zorvi.mx/", false, false},
    {"https://zorvi.mx\n", false, false},
    {"https://zorvi.mx\xE3\x80\x82" "evil.com/", false, false},
    {"https://caf\xC3\xA9.zorvi.mx/", false, false},
    // Percent-escapes: unreserved characters are the same host; anything else has no safe reading.
    {"https://zorvi%2Emx/", true, false},
    {"https://%7A%6F%72%76%69.mx/", true, false},
    {"https://evil.com%2F.zorvi.mx/", false, false},
    {"https://evil.com%40zorvi.mx/", false, false},
    {"https://zorvi.mx%00/", false, false},
    {"https://zorvi.mx%2/", false, false},
    // Ports.
    {"https://zorvi.mx:65535/", true, false},
    {"https://zorvi.mx:65536/", false, false},
    {"https://zorvi.mx:abc/", false, false},
    {"https://zorvi.mx:-1/", false, false},
    // The local machine, over http and https only, and only under these two names.
    {"http://localhost", true, true},
    {"http://localhost:3000/pos", true, true},
    {"https://localhost/", true, true},
    {"http://LOCALHOST/", true, true},
    {"http://127.0.0.1/", true, true},
    {"https://127.0.0.1:8443/x", true, true},
    {"ftp://localhost/", false, false},
    {"ws://127.0.0.1/", false, false},
    {"file://localhost/etc/passwd", false, false},
    {"http://127.0.0.2/", false, false},
    {"http://127.1/", false, false},
    {"http://0x7f.0.0.1/", false, false},
    {"http://localhost.evil.com/", false, false},
    {"http://localhost./", false, false},
    // IPv6 literals.
    {"http://[::1]/", false, false},
    {"https://[::1]:443/", false, false},
    {"https://[::ffff:127.0.0.1]/", false, false},
    {"https://[::1/", false, false},
    {"https://[::1]x/", false, false},
    {"https://[fe80::1%25eth0]/", false, false},
    {"https://[v1.zorvi.mx]/", false, false},
    {"https://[zorvi.mx]/", false, false},
    // Embedded hosts: exact hosts and subdomains of the suffix, over https only.
    {"https://www.google.com/recaptcha/api.js", false, true},
    {"https://WWW.GSTATIC.COM/x.js", false, true},
    {"http://www.google.com/", false, false},
    {"https://google.com/", false, false},
    {"https://maps.www.google.com/", false, false},
    {"https://www.google.com.evil.com/", false, false},
    {"https://www.google.com@evil.com/", false, false},
    {"https://embed.tawk.to/abc", false, true},
    {"https://a.b.tawk.to/", false, true},
    {"https://tawk.to/", false, false},
    {"https://.tawk.to/", false, false},
    {"https://eviltawk.to/", false, false},
    {"https://tawk.to.evil.com/", false, false},
    {"http://embed.tawk.to/", false, false},
    // The two embeddable about pages, exactly.
    {"about:blank", false, true},
    {"about:srcdoc", false, true},
    {"about:blank?x=1#y", false, true},
    {"ABOUT:blank", false, true},
    {"about:Blank", false, false},
    {"about:blank/", false, false},
    {"about:config", false, false},
    {"about:", false, false},
    {"about://blank", false, false},
    // Schemes without a host, relative and malformed text.
    {"javascript:alert(1)", false, false},
    {"javascript://zorvi.mx/%0Aalert(1)", false, false},
    {"data:text/html,<script>alert(1)</script>", false, false},
    {"file:///etc/passwd", false, false},
    {"blob:https://zorvi.mx/5f0c", false, false},
    {"mailto:soporte@zorvi.mx", false, false},
    {"//zorvi.mx/path", false, false},
    {"/pos", false, false},
    {"zorvi.mx", false, false},
    {"", false, false},
    {"https://", false, false},
    {"https:zorvi.mx", false, false},
    {"https:///zorvi.mx", false, false},
    {"1https://zorvi.mx/", false, false},
    {"ht tps://zorvi.mx/", false, false},
    {":", false, false},
};

} // namespace

TEST(DomainPolicy, JudgesAddressesByBothRules)
{
    const ZorviDomainPolicy policy = testPolicy();
    for (const AddressCase &row : kAddressCases) {
        const QString url = QString::fromUtf8(row.url);
        EXPECT_EQ(policy.isAllowedUrl(url), row.topLevel) << "top-level: " << row.url;
        EXPECT_EQ(policy.isAllowedEmbeddedUrl(url), row.embedded) << "embedded: " << row.url;
        // The parsed and the text forms decide alike.
        if (const std::optional<Uri> uri = Uri::tryParse(url)) {
            EXPECT_EQ(policy.isAllowedUri(*uri), row.topLevel) << row.url;
            EXPECT_EQ(policy.isAllowedEmbeddedUri(*uri), row.embedded) << row.url;
        }
    }
}

TEST(DomainPolicy, ParserYieldsSchemeHostAndPathItJudges)
{
    struct Row {
        const char *url;
        const char *scheme;
        const char *host;
        const char *path;
    };
    const Row rows[] = {
        {"HTTPS://User:Pw@App.Zorvi.MX:8443/A/b?q#f", "https", "app.zorvi.mx", "/A/b"},
        {"http://[::1]:80/x", "http", "::1", "/x"},
        {"http://[FE80::A]/", "http", "fe80::a", "/"},
        {"about:srcdoc#x", "about", "", "srcdoc"},
        {"https://zorvi%2emx", "https", "zorvi.mx", ""},
        {"mailto:a@b.c", "mailto", "", "a@b.c"},
        {"//host/p", "", "host", "/p"},
    };
    for (const Row &row : rows) {
        const std::optional<Uri> uri = Uri::tryParse(QString::fromUtf8(row.url));
        ASSERT_TRUE(uri) << row.url;
        EXPECT_EQ(uri->scheme, QString::fromUtf8(row.scheme)) << row.url;
        EXPECT_EQ(uri->host, QString::fromUtf8(row.host)) << row.url;
        EXPECT_EQ(uri->path, QString::fromUtf8(row.path)) << row.url;
        EXPECT_EQ(uri->toString(), QString::fromUtf8(row.url));
    }
}

TEST(DomainPolicy, SettingsAreNormalisedSoSlipsCannotWidenThem)
{
    // Upper case, a suffix written without its dot, empty entries and a bare "." as suffix.
    const ZorviDomainPolicy policy(QStringLiteral(" Zorvi.MX "), {QStringLiteral("WWW.Google.com"), QString()},
                                   {QStringLiteral("Tawk.to"), QStringLiteral("."), QString()});
    EXPECT_EQ(policy.serviceDomain(), "zorvi.mx");
    EXPECT_EQ(policy.embeddedHosts(), QStringList{"www.google.com"});
    EXPECT_EQ(policy.embeddedHostSuffixes(), QStringList{".tawk.to"});
    EXPECT_TRUE(policy.isAllowedUrl(u"https://app.zorvi.mx/"));
    EXPECT_TRUE(policy.isAllowedEmbeddedUrl(u"https://www.google.com/"));
    EXPECT_TRUE(policy.isAllowedEmbeddedUrl(u"https://embed.tawk.to/"));
    EXPECT_FALSE(policy.isAllowedEmbeddedUrl(u"https://eviltawk.to/"));
    EXPECT_FALSE(policy.isAllowedEmbeddedUrl(u"https://evil.com./"));

    // Without a service domain no address without a host slips through as "equal".
    const ZorviDomainPolicy empty(QString(), {}, {});
    for (const char16_t *url : {u"https:", u"https:///x", u"https://", u"https://zorvi.mx/"})
        EXPECT_FALSE(empty.isAllowedUrl(url)) << QString::fromUtf16(url).toStdString();
    EXPECT_TRUE(empty.isAllowedUrl(u"http://localhost/"));
}

TEST(DomainPolicy, HandMadeAddressesAreFoldedToLowerCase)
{
    Uri uri;
    uri.scheme = QStringLiteral("HTTPS");
    uri.host = QStringLiteral("APP.ZORVI.MX");
    uri.hasAuthority = true;
    EXPECT_TRUE(testPolicy().isAllowedUri(uri));
    uri.host = QStringLiteral("WWW.GOOGLE.COM");
    EXPECT_TRUE(testPolicy().isAllowedEmbeddedUri(uri));
}

TEST(DomainPolicy, BuildSettingsAdmitTheirOwnStartAddress)
{
    // A start address outside the configured domain would leave the shell on its offline screen for good.
    const ZorviDomainPolicy &policy = ZorviDomainPolicy::buildDefault();
    EXPECT_TRUE(policy.isAllowedUrl(build_settings::initialUrl())) << build_settings::initialUrl().toStdString();
    EXPECT_EQ(policy.serviceDomain(), build_settings::serviceDomain());
    EXPECT_EQ(policy.embeddedHosts(), build_settings::embeddedHosts());
    EXPECT_EQ(policy.embeddedHostSuffixes(), build_settings::embeddedHostSuffixes());
}
