#pragma once

#include "core/shell/zorvi_domain_policy.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace zorvi {

// The domain policy as content rules: document loads that the web engine itself stops before a
// request leaves, in the engine's rule-list format (a URL pattern per rule, "block" then
// "ignore-previous-rules", per load context).
//
// The patterns may admit a few addresses that the policy refuses (odd spellings that the
// engine's URL parser never produces), never the other way round: the rules stop loads early,
// the policy stays the judge of every navigation. `blocksDocument` tells which addresses the
// rules are sure to stop, so the judge knows when it may leave the stopping to the engine.
class ContentRules
{
public:
    enum class LoadContext { topFrame, childFrame };

    struct Rule {
        LoadContext context;
        // A regular expression in the engine's subset (no alternation), matched case-insensitively
        // anywhere in the address, as the engine does.
        QString urlFilter;
        // Else the rule lifts the blocks of the rules before it.
        bool blocks;
    };

    // The application's window: its top frame follows the top-level rule, frames inside it the
    // top-level and the embedded rule.
    static ContentRules forApplicationWindow(const ZorviDomainPolicy &policy);
    // A window the web application opened beside itself: every frame, its top frame included,
    // follows the top-level and the embedded rule.
    static ContentRules forNewWindow(const ZorviDomainPolicy &policy);

    const QList<Rule> &rules() const { return m_rules; }

    // The rule list as the engine reads it (JSON).
    QByteArray toJson() const;

    // Whether the engine stops a document load of `url` in `context` under these rules. The engine
    // applies content rules to network loads only (http, https), so any other address is not stopped.
    bool blocksDocument(QStringView url, LoadContext context) const;

private:
    void add(LoadContext context, QString urlFilter, bool blocks);
    void addAllowed(LoadContext context, const QStringList &urlFilters);

    QList<Rule> m_rules;
    QList<QRegularExpression> m_patterns;
};

} // namespace zorvi
