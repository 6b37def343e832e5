/*
 * Decides whether an address may load in the web view at top level, or inside the page as a
 * sub-frame request. The constructor normalises the settings once. Each isAllowed…Url parses its
 * text with Uri::tryParse and hands the result to the matching isAllowed…Uri, so a text that does
 * not parse is refused. buildDefault keeps one shared instance built from the build settings.
 */
#include "core/shell/zorvi_domain_policy.h"

#include "core/shell/build_settings.h"

namespace zorvi {

namespace {

QString lowerTrimmed(const QString &text)
{
    // Trimming before lowering lets " Example.COM " match "example.com".
    return text.trimmed().toLower();
}

} // namespace

ZorviDomainPolicy::ZorviDomainPolicy(QString serviceDomain, QStringList embeddedHosts, QStringList embeddedHostSuffixes)
    : _serviceDomain(lowerTrimmed(serviceDomain))
{
    // An empty domain would admit every https address without a host.
    if (!_serviceDomain.isEmpty())
        _serviceSuffix = u'.' + _serviceDomain;
    for (const QString &host : embeddedHosts) {
        const QString lower = lowerTrimmed(host);
        if (!lower.isEmpty())
            _embeddedHosts.append(lower);
    }
    for (const QString &suffix : embeddedHostSuffixes) {
        QString lower = lowerTrimmed(suffix);
        // "example.com" becomes ".example.com", so "badexample.com" does not match while
        // "a.example.com" does.
        if (!lower.startsWith(u'.'))
            lower.prepend(u'.');
        // "." alone would admit any host written with a trailing dot.
        if (lower.size() > 1)
            _embeddedHostSuffixes.append(lower);
    }
}

const ZorviDomainPolicy &ZorviDomainPolicy::buildDefault()
{
    // A function-local static: it is built on the first call, with thread-safe initialisation, and
    // lives until the program ends.
    static const ZorviDomainPolicy policy(build_settings::serviceDomain(), build_settings::embeddedHosts(),
                                          build_settings::embeddedHostSuffixes());
    return policy;
}

bool ZorviDomainPolicy::_isLocalHost(const QString &host)
{
    // Only these exact texts count. An IPv6 loopback host "::1" is judged like any other host.
    return host == u"localhost" || host == u"127.0.0.1";
}

bool ZorviDomainPolicy::_endsWith(const QString &host, const QString &suffix)
{
    // The host must be longer than the suffix, so ".example.com" alone never matches. An empty
    // suffix never matches, which keeps _serviceSuffix inert without a service domain.
    return !suffix.isEmpty() && host.size() > suffix.size() && host.endsWith(suffix);
}

bool ZorviDomainPolicy::isAllowedUri(const Uri &uri) const
{
    // Folded again so that a Uri built by hand, not through tryParse, is judged the same way.
    const QString host = uri.host.toLower();
    const QString scheme = uri.scheme.toLower();
    // The local-host case comes before the scheme check, so plain http is allowed only there.
    if (_isLocalHost(host))
        return scheme == u"http" || scheme == u"https";
    if (scheme != u"https")
        return false;
    if (!_serviceDomain.isEmpty() && host == _serviceDomain)
        return true;
    // "app.example.com" passes through the suffix ".example.com".
    return _endsWith(host, _serviceSuffix);
}

bool ZorviDomainPolicy::isAllowedUrl(QStringView url) const
{
    const std::optional<Uri> uri = Uri::tryParse(url);
    return uri && isAllowedUri(*uri);
}

bool ZorviDomainPolicy::isAllowedEmbeddedUri(const Uri &uri) const
{
    const QString host = uri.host.toLower();
    const QString scheme = uri.scheme.toLower();
    if (scheme == u"about")
        return uri.path == u"blank" || uri.path == u"srcdoc";
    if (_isLocalHost(host))
        return scheme == u"http" || scheme == u"https";
    if (scheme != u"https")
        return false;
    // Exact match against the normalised list.
    if (_embeddedHosts.contains(host))
        return true;
    for (const QString &suffix : _embeddedHostSuffixes)
        if (_endsWith(host, suffix))
            return true;
    return false;
}

bool ZorviDomainPolicy::isAllowedEmbeddedUrl(QStringView url) const
{
    const std::optional<Uri> uri = Uri::tryParse(url);
    return uri && isAllowedEmbeddedUri(*uri);
}

} // namespace zorvi
