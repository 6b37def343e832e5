#pragma once

#include "core/shell/uri.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace zorvi {

// Which addresses the web view may show, and which page may use the print bridge.
// Pure decisions on one address at a time: no state besides the settings, no logging, no failure.
class ZorviDomainPolicy
{
public:
    // Settings are folded to lower case. A suffix without its leading dot gets one, and empty
    // entries are dropped, so a slip in the settings cannot admit look-alike or arbitrary hosts.
    ZorviDomainPolicy(QString serviceDomain, QStringList embeddedHosts, QStringList embeddedHostSuffixes);

    // The policy of this build (ZORVI_SERVICE_DOMAIN, ZORVI_EMBEDDED_HOSTS, ZORVI_EMBEDDED_HOST_SUFFIXES).
    static const ZorviDomainPolicy &buildDefault();

    // Top-level rule: https on the service domain and its subdomains; http or https on the local machine.
    bool isAllowedUri(const Uri &uri) const;
    bool isAllowedUrl(QStringView url) const;

    // Added for requests outside the main frame: the embedded hosts and suffixes over https,
    // about:blank and about:srcdoc.
    bool isAllowedEmbeddedUri(const Uri &uri) const;
    bool isAllowedEmbeddedUrl(QStringView url) const;

    const QString &serviceDomain() const { return _serviceDomain; }
    const QStringList &embeddedHosts() const { return _embeddedHosts; }
    const QStringList &embeddedHostSuffixes() const { return _embeddedHostSuffixes; }

private:
    static bool _isLocalHost(const QString &host);
    static bool _endsWith(const QString &host, const QString &suffix);

    QString _serviceDomain;
    QString _serviceSuffix;
    QStringList _embeddedHosts;
    QStringList _embeddedHostSuffixes;
};

} // namespace zorvi
