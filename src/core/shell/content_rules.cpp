/*
 * Builds navigation allow-lists in the web engine's content rule syntax and checks documents
 * against the same rules. Each allow-list is added as a catch-all block rule followed by one
 * ignore-previous-rules entry per allowed URL pattern, so the last matching rule decides. add
 * fills m_patterns and m_rules side by side, so index i in one describes index i in the other;
 * blocksDocument relies on that to replay the rules locally with the same case-insensitive regexes
 * that toJson exports.
 */
#include "core/shell/content_rules.h"

#include "core/json/json.h"

namespace zorvi {

namespace {

// An optional "user:password@" before the host; the policy never looks at it.
const QString kUserInfo = QStringLiteral("([^/?#@]*@)?");
// What may follow a host: nothing, or a port, path, query or fragment (the engine's rule syntax has no "|").
const QString kHostEnd = QStringLiteral("([:/?#].*)?$");

QString escaped(const QString &literal)
{
    // Puts a backslash before every character that is not a letter, digit or hyphen, so
    // 'example.com' becomes 'example\.com' and its dot no longer matches any character.
    QString out;
    for (QChar c : literal) {
        if (!c.isLetterOrNumber() && c != u'-')
            out += u'\\';
        out += c;
    }
    return out;
}

QString exactHost(const QString &schemes, const QString &host)
{
    return u'^' + schemes + QStringLiteral("://") + kUserInfo + escaped(host) + kHostEnd;
}

// The top-level rule: the local machine over http or https, the service domain and its subdomains over https.
QStringList topLevelFilters(const ZorviDomainPolicy &policy)
{
    QStringList filters = {exactHost(QStringLiteral("https?"), QStringLiteral("localhost")),
                           exactHost(QStringLiteral("https?"), QStringLiteral("127.0.0.1"))};
    // An empty service domain adds no rule; otherwise the optional subdomain group lets
    // 'example.com' and 'shop.example.com' both match.
    if (!policy.serviceDomain().isEmpty())
        filters << u'^' + QStringLiteral("https://") + kUserInfo + QStringLiteral("([^/?#@:]*\\.)?")
                       + escaped(policy.serviceDomain()) + kHostEnd;
    return filters;
}

// The embedded rule's https hosts; its "about" pages never reach the rules.
QStringList embeddedFilters(const ZorviDomainPolicy &policy)
{
    QStringList filters;
    for (const QString &host : policy.embeddedHosts())
        filters << exactHost(QStringLiteral("https"), host);
    // At least one host character must come before the suffix, so the suffix alone as a host does
    // not match this rule.
    for (const QString &suffix : policy.embeddedHostSuffixes())
        filters << u'^' + QStringLiteral("https://") + kUserInfo + QStringLiteral("[^/?#@:]+") + escaped(suffix) + kHostEnd;
    return filters;
}

const char *contextName(ContentRules::LoadContext context)
{
    return context == ContentRules::LoadContext::topFrame ? "top-frame" : "child-frame";
}

} // namespace

void ContentRules::add(LoadContext context, QString urlFilter, bool blocks)
{
    m_patterns << QRegularExpression(urlFilter, QRegularExpression::CaseInsensitiveOption);
    m_rules << Rule{context, std::move(urlFilter), blocks};
}

void ContentRules::addAllowed(LoadContext context, const QStringList &urlFilters)
{
    // The catch-all goes first because rules are read in order and a later ignore-previous-rules
    // match lifts it.
    add(context, QStringLiteral(".*"), true);
    for (const QString &filter : urlFilters)
        add(context, filter, false);
}

ContentRules ContentRules::forApplicationWindow(const ZorviDomainPolicy &policy)
{
    ContentRules rules;
    // The top frame accepts only the top-level hosts; child frames also accept the embedded hosts.
    rules.addAllowed(LoadContext::topFrame, topLevelFilters(policy));
    rules.addAllowed(LoadContext::childFrame, topLevelFilters(policy) + embeddedFilters(policy));
    return rules;
}

ContentRules ContentRules::forNewWindow(const ZorviDomainPolicy &policy)
{
    ContentRules rules;
    // Unlike the application window, a new window may show embedded hosts in its top frame too.
    rules.addAllowed(LoadContext::topFrame, topLevelFilters(policy) + embeddedFilters(policy));
    rules.addAllowed(LoadContext::childFrame, topLevelFilters(policy) + embeddedFilters(policy));
    return rules;
}

QByteArray ContentRules::toJson() const
{
    Json list = Json::array();
    for (const Rule &rule : m_rules) {
        Json trigger = {{"url-filter", rule.urlFilter.toStdString()},
                        {"resource-type", Json::array({"document"})},
                        {"load-context", Json::array({contextName(rule.context)})}};
        // Allowed patterns become ignore-previous-rules, which lifts the catch-all block for the
        // URLs they match.
        Json action = {{"type", rule.blocks ? "block" : "ignore-previous-rules"}};
        list.push_back({{"trigger", std::move(trigger)}, {"action", std::move(action)}});
    }
    return QByteArray::fromStdString(list.dump());
}

bool ContentRules::blocksDocument(QStringView url, LoadContext context) const
{
    const QString text = url.toString();
    // Only http and https URLs are judged; anything else, such as an about: page, is never
    // reported as blocked.
    if (!text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        && !text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return false;
    bool blocked = false;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i].context != context || !m_patterns[i].match(text).hasMatch())
            continue;
        blocked = m_rules[i].blocks;
    }
    return blocked;
}

} // namespace zorvi
