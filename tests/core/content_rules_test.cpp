#include "core/shell/content_rules.h"

#include <gtest/gtest.h>

using namespace zorvi;
using Context = ContentRules::LoadContext;

namespace {

ZorviDomainPolicy testPolicy()
{
    return ZorviDomainPolicy(QStringLiteral("zorvi.mx"), {QStringLiteral("www.google.com"), QStringLiteral("www.gstatic.com")},
                             {QStringLiteral(".tawk.to")});
}

struct RuleCase {
    const char *url; // as the engine writes it: lower-case scheme and host, a path after the authority
    bool stoppedInApplicationTopFrame;
    bool stoppedInFrames; // in the application's frames, and anywhere in a new window
};

const RuleCase kCases[] = {
    {"https://zorvi.mx/", false, false},
    {"https://app.zorvi.mx/login?next=/pos#top", false, false},
    {"https://a.b.c.zorvi.mx:8443/p", false, false},
    {"https://cashier:secret@app.zorvi.mx/", false, false},
    {"http://app.zorvi.mx/", true, true},
    {"https://evilzorvi.mx/", true, true},
    {"https://zorvi.mx.evil.com/", true, true},
    {"https://app.zorvi.mx.evil.com/", true, true},
    {"https://evil.com/?next=https://zorvi.mx/", true, true},
    {"https://zorvi.mx@evil.com/", true, true},
    {"https://zorvi.mx./", true, true},
    {"http://localhost/", false, false},
    {"https://localhost:8443/x", false, false},
    {"http://127.0.0.1:8080/", false, false},
    {"http://127.0.0.2:8080/", true, true},
    {"http://localhost.evil.com/", true, true},
    {"http://[::1]:8080/", true, true},
    {"https://www.google.com/recaptcha/api.js", true, false},
    {"http://www.google.com/", true, true},
    {"https://mail.google.com/", true, true},
    {"https://www.gstatic.com:443/x", true, false},
    {"https://embed.tawk.to/chat", true, false},
    {"https://a.b.tawk.to/", true, false},
    {"https://tawk.to/", true, true},
    {"https://eviltawk.to/", true, true},
};

} // namespace

// On addresses as the engine writes them the rules say exactly what the policy says, so a refused
// load stops in the engine before any request leaves and an allowed one is never stopped.
TEST(ContentRules, StopExactlyWhatThePolicyRefusesInEachLoadContext)
{
    const ZorviDomainPolicy policy = testPolicy();
    const ContentRules window = ContentRules::forApplicationWindow(policy);
    const ContentRules popup = ContentRules::forNewWindow(policy);
    for (const RuleCase &c : kCases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(window.blocksDocument(url, Context::topFrame), c.stoppedInApplicationTopFrame);
        EXPECT_EQ(window.blocksDocument(url, Context::childFrame), c.stoppedInFrames);
        EXPECT_EQ(popup.blocksDocument(url, Context::topFrame), c.stoppedInFrames);
        EXPECT_EQ(popup.blocksDocument(url, Context::childFrame), c.stoppedInFrames);
        // The table itself agrees with the policy.
        EXPECT_EQ(c.stoppedInApplicationTopFrame, !policy.isAllowedUrl(url));
        EXPECT_EQ(c.stoppedInFrames, !policy.isAllowedUrl(url) && !policy.isAllowedEmbeddedUrl(url));
    }
}

// Spellings the engine does not produce may get past the rules; the policy, consulted for every
// navigation, stops them. The rules must never stop what the policy allows.
TEST(ContentRules, NeverStopAnAddressThePolicyAllows)
{
    const ZorviDomainPolicy policy = testPolicy();
    const ContentRules window = ContentRules::forApplicationWindow(policy);
    const char *allowed[] = {"HTTPS://APP.ZORVI.MX/ORDERS", "https://App.Zorvi.Mx/", "https://zorvi.mx:/", "https://zorvi.mx?x",
                             "http://LOCALHOST:1/", "https://user@127.0.0.1/", "https://WWW.GOOGLE.COM/", "https://x.TAWK.TO/",
                             "about:blank", "about:srcdoc", "about:blank#x"};
    for (const char *text : allowed) {
        SCOPED_TRACE(text);
        const QString url = QString::fromUtf8(text);
        if (policy.isAllowedUrl(url))
            EXPECT_FALSE(window.blocksDocument(url, Context::topFrame));
        EXPECT_TRUE(policy.isAllowedUrl(url) || policy.isAllowedEmbeddedUrl(url));
        EXPECT_FALSE(window.blocksDocument(url, Context::childFrame));
    }
}

TEST(ContentRules, OnlyNetworkLoadsAreStoppedByTheEngine)
{
    const ContentRules window = ContentRules::forApplicationWindow(testPolicy());
    for (const char *url : {"data:text/html,<p>x", "blob:https://zorvi.mx/1", "about:version", "file:///etc/passwd", "javascript:1"}) {
        EXPECT_FALSE(window.blocksDocument(QString::fromUtf8(url), Context::topFrame)) << url;
        EXPECT_FALSE(window.blocksDocument(QString::fromUtf8(url), Context::childFrame)) << url;
    }
}

TEST(ContentRules, EngineRuleListInFull)
{
    const ZorviDomainPolicy policy(QStringLiteral("zorvi.mx"), {QStringLiteral("www.google.com")}, {QStringLiteral(".tawk.to")});
    const QByteArray expected =
        R"([{"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"block"}},)"
        R"({"trigger":{"url-filter":"^https?://([^/?#@]*@)?localhost([:/?#].*)?$","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https?://([^/?#@]*@)?127\\.0\\.0\\.1([:/?#].*)?$","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https://([^/?#@]*@)?([^/?#@:]*\\.)?zorvi\\.mx([:/?#].*)?$","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"block"}},)"
        R"({"trigger":{"url-filter":"^https?://([^/?#@]*@)?localhost([:/?#].*)?$","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https?://([^/?#@]*@)?127\\.0\\.0\\.1([:/?#].*)?$","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https://([^/?#@]*@)?([^/?#@:]*\\.)?zorvi\\.mx([:/?#].*)?$","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https://([^/?#@]*@)?www\\.google\\.com([:/?#].*)?$","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}},)"
        R"({"trigger":{"url-filter":"^https://([^/?#@]*@)?[^/?#@:]+\\.tawk\\.to([:/?#].*)?$","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"ignore-previous-rules"}}])";
    EXPECT_EQ(ContentRules::forApplicationWindow(policy).toJson().toStdString(), expected.toStdString());
}
