// Address text as the web view reports it, judged by the domain policy (top-level and embedded
// rules) and read by the address parser.
#include "fuzz_support.h"

#include "core/shell/uri.h"
#include "core/shell/zorvi_domain_policy.h"

#include <cstddef>
#include <cstdint>

using namespace zorvi;

namespace {

// Local hosts, which the checks below accept over http or https without the service domain.
bool isLocal(const QString &host)
{
    return host == u"localhost" || host == u"127.0.0.1";
}

// An exact match or a subdomain. With domain "zorvi.mx", the host "app.zorvi.mx" is in the service
// but "xzorvi.mx" is not, because the dot is required.
bool inService(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(u'.' + domain);
}

void judge(const ZorviDomainPolicy &policy, const QString &text)
{
    const std::optional<Uri> uri = Uri::tryParse(text);
    const bool allowed = policy.isAllowedUrl(text);
    const bool embedded = policy.isAllowedEmbeddedUrl(text);
    if (!uri) {
        ZORVI_FUZZ_CHECK(!allowed && !embedded);
        return;
    }
    // Text the parser accepts must print back unchanged, so the policy judges exactly what the web
    // view reported.
    ZORVI_FUZZ_CHECK(uri->toString() == text);
    ZORVI_FUZZ_CHECK(uri->scheme == uri->scheme.toLower());
    ZORVI_FUZZ_CHECK(!uri->port || (*uri->port >= 0 && *uri->port <= 65535));
    // Reading the same text twice gives the same address.
    ZORVI_FUZZ_CHECK(Uri::tryParse(text) == uri);
    // The text and parsed forms of each policy check must agree.
    ZORVI_FUZZ_CHECK(allowed == policy.isAllowedUri(*uri));
    ZORVI_FUZZ_CHECK(embedded == policy.isAllowedEmbeddedUri(*uri));
    const bool web = uri->scheme == u"http" || uri->scheme == u"https";
    if (allowed) {
        ZORVI_FUZZ_CHECK(uri->hasAuthority);
        // A top-level page is allowed only over https within the service domain, or over http or
        // https on a local host.
        ZORVI_FUZZ_CHECK((uri->scheme == u"https" && inService(uri->host, policy.serviceDomain())) || (web && isLocal(uri->host)));
    }
    // about: addresses may be embedded without an authority; any other embedded address needs
    // https or a local web host.
    if (embedded && uri->scheme != u"about") {
        ZORVI_FUZZ_CHECK(uri->hasAuthority);
        ZORVI_FUZZ_CHECK(uri->scheme == u"https" || (web && isLocal(uri->host)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A second policy, with a mixed-case domain and an empty embedded entry, held to the same
    // rules as the default.
    static const ZorviDomainPolicy custom(QStringLiteral("Zorvi.MX"), {QStringLiteral("www.google.com")},
                                         {QStringLiteral("tawk.to"), QString()});
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    judge(ZorviDomainPolicy::buildDefault(), text);
    judge(custom, text);
    return 0;
}
