#include "core/shell/js_bridge_codec.h"

#include <gtest/gtest.h>

using namespace zorvi;

namespace {

QString expectedScript(const char *name, const char *joinedArguments)
{
    return QStringLiteral("if (typeof window.%1 === \"function\") {\n  window.%1(%2);\n}\n")
        .arg(QString::fromUtf8(name), QString::fromUtf8(joinedArguments));
}

} // namespace

TEST(CallbackCodec, BuildsTheThreeLineScript)
{
    Json role = Json::object();
    role["role"] = "kitchen";
    role["success"] = true;
    role["printer"] = Json{{"type", "usb"}, {"name", "Caja"}};

    struct Row {
        const char *name;
        std::vector<Json> arguments;
        const char *joined;
    };
    const Row rows[] = {
        {"onPrinterStatusUpdated", {}, ""},
        {"onPrinterConnectionChanged", {false}, "false"},
        {"onPrinterStatusUpdated", {true, nullptr}, "true, null"},
        {"onPrinterRoleUpdated", {role}, R"({"role":"kitchen","success":true,"printer":{"type":"usb","name":"Caja"}})"},
        {"onLocalPrintersReceived", {Json("[]")}, R"("[]")"},
        {"f", {1, -2.5, Json::array({1, "a"}), Json::object()}, R"(1, -2.5, [1,"a"], {})"},
        {"_", {"¡GRACIAS! — 2×"}, R"("¡GRACIAS! — 2×")"},
        {"$", {}, ""},
        {"$123", {}, ""},
        {"onPrinterRolesReceived", {Json{{"ticket", nullptr}, {"kitchen", nullptr}}}, R"({"ticket":null,"kitchen":null})"},
        // A page's "__proto__" member comes back as a member, not as the prototype of its object,
        // at any depth; the text "__proto__" anywhere else is left as it is.
        {"onPrinterRoleUpdated",
         {Json::parse(R"({"role":"kitchen","printer":{"name":"K","__proto__":{"admin":true},"list":[{"__proto__":null}]}})")},
         R"({"role":"kitchen","printer":{"name":"K",["__proto__"]:{"admin":true},"list":[{["__proto__"]:null}]}})"},
        {"f", {Json::parse(R"({"__proto__x":"__proto__","a":["__proto__"]})")}, R"({"__proto__x":"__proto__","a":["__proto__"]})"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(buildWindowCallback(QString::fromUtf8(row.name), row.arguments), expectedScript(row.name, row.joined))
            << row.name << " " << row.joined;

    EXPECT_EQ(buildWindowCallback(QStringLiteral("onPrinterConnectionChanged"), {false}),
              QStringLiteral("if (typeof window.onPrinterConnectionChanged === \"function\") {\n"
                             "  window.onPrinterConnectionChanged(false);\n"
                             "}\n"));
}

TEST(CallbackCodec, TextFromPrintersAndOrdersCannotLeaveItsString)
{
    struct Row {
        std::string text;
        const char *encoded;
        // What the page decodes; the input itself unless the input was not valid UTF-8.
        std::string decoded;
    };
    const Row rows[] = {
        {R"(Mesa "5" \ barra)", R"("Mesa \"5\" \\ barra")", R"(Mesa "5" \ barra)"},
        {"a\nb\r\tc", R"("a\nb\r\tc")", "a\nb\r\tc"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", R"("x\u2028y\u2029z")", "x\xE2\x80\xA8y\xE2\x80\xA9z"},
        {"</script><script>alert(1)</script>", R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")",
         "</script><script>alert(1)</script>"},
        {"<!-- x", R"("\u003c!-- x")", "<!-- x"},
        {std::string("nul\0end", 7), R"("nul\u0000end")", std::string("nul\0end", 7)},
        // Ill-formed UTF-8 (a lone surrogate encoded directly, a stray continuation byte) becomes U+FFFD.
        {"a\xED\xA0\x80" "b\x80", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\"",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    };
    for (const Row &row : rows) {
        Json printer = Json::object();
        printer["name"] = row.text;
        const QString script = buildWindowCallback(QStringLiteral("cb"), {Json(row.text), printer});
        const QString joined = QString::fromUtf8(row.encoded) + QStringLiteral(", {\"name\":") + QString::fromUtf8(row.encoded) + u'}';
        EXPECT_EQ(script, expectedScript("cb", joined.toUtf8().constData())) << row.encoded;
        EXPECT_EQ(script.count(u'\n'), 3) << row.encoded;
        EXPECT_EQ(Json::parse(encodeCallbackArgument(Json(row.text))).get<std::string>(), row.decoded) << row.encoded;
    }

    // A QString with a lone surrogate (as a web page can produce) is encoded without failing.
    const std::string lone = QString(QChar(0xD800)).toStdString();
    EXPECT_NO_THROW((void)Json::parse(encodeCallbackArgument(Json(lone))));
}

TEST(CallbackCodec, RefusesNamesThatAreNotPlainIdentifiers)
{
    const QString refused[] = {
        QString(),
        QStringLiteral("1abc"),
        QStringLiteral("a.b"),
        QStringLiteral("a b"),
        QStringLiteral("a[0]"),
        QStringLiteral("a("),
        QStringLiteral("caf\u00e9"),
        QStringLiteral("onPrinterStatusUpdated\n"),
        QStringLiteral("\nonPrinterStatusUpdated"),
        QStringLiteral("a;alert(1)"),
        QStringLiteral("a-b"),
        QString(QChar(0xD800)),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    };
    for (const QString &name : refused) {
        try {
            buildWindowCallback(name, {true});
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const InvalidArgumentError &error) {
            EXPECT_EQ(error.name(), "callbackName");
            EXPECT_EQ(error.message(), "Invalid callback");
            EXPECT_EQ(error.invalidValue(), name);
        }
    }
}
