/*
 * Runs zorvi-receipt's command line. parseArguments turns the words after the program name into a
 * Request or an error text, readInput fetches the JSON for customer and kitchen tickets, and
 * runReceiptTool builds the ticket bytes and writes them out. Each failure is reported on err with
 * the "zorvi-receipt: " prefix and mapped to an ExitStatus. Usage errors give 2 and are followed
 * by the usage text; unreadable input, bad JSON, rendering failures and write failures give 1. The
 * two test pages read no input.
 */
#include "receipt_tool.h"

#include "core/printer/byte_list.h"
#include "core/printer/printer_error.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"
#include "core/tickets/test_pages.h"

#include <QFile>

#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <variant>

namespace zorvi::receipt {

namespace {

// When input or output is absent, standard input or standard output is used. acceptedOnly can only
// be set for kitchen tickets.
struct Request {
    QString kind;
    std::optional<QString> input;
    std::optional<QString> output;
    bool acceptedOnly = false;
};

void say(std::ostream &err, const QString &message)
{
    err << "zorvi-receipt: " << message.toStdString() << '\n';
}

// Returns the request, or a reason why the arguments are unusable.
std::variant<Request, QString> parseArguments(const QStringList &arguments)
{
    // "render" alone, or any first word other than "render", fails here.
    if (arguments.size() < 2 || arguments[0] != u"render")
        return QStringLiteral("expected: render KIND");
    Request request;
    request.kind = arguments[1];
    // Only these two kinds read JSON; test and longtest reject any positional argument.
    const bool takesInput = request.kind == u"customer" || request.kind == u"kitchen";
    if (!takesInput && request.kind != u"test" && request.kind != u"longtest")
        return QStringLiteral("unknown kind '%1'").arg(request.kind);

    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"-o") {
            // Refuses both an -o with no file after it and a second -o.
            if (i + 1 >= arguments.size() || request.output)
                return QStringLiteral("-o needs one output file");
            request.output = arguments[++i];
        } else if (argument == u"--accepted") {
            if (request.kind != u"kitchen")
                return QStringLiteral("--accepted applies to kitchen tickets only");
            request.acceptedOnly = true;
        } else if (argument.startsWith(u'-') && argument != u"-") {
            return QStringLiteral("unknown option '%1'").arg(argument);
        } else {
            if (!takesInput)
                return QStringLiteral("'%1' takes no input").arg(request.kind);
            if (request.input)
                return QStringLiteral("only one input file");
            request.input = argument;
        }
    }
    return request;
}

std::optional<std::string> readInput(const Request &request, std::istream &in, std::ostream &err)
{
    if (!request.input || *request.input == u"-") {
        // Reads the whole stream, so a file literally named "-" cannot be given by name.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    QFile file(*request.input);
    if (!file.open(QIODevice::ReadOnly)) {
        say(err, QStringLiteral("cannot read %1: %2").arg(*request.input, file.errorString()));
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "usage: zorvi-receipt render test [-o FILE]\n"
        "       zorvi-receipt render longtest [-o FILE]\n"
        "       zorvi-receipt render customer [ORDER.json] [-o FILE]\n"
        "       zorvi-receipt render kitchen [--accepted] [MESSAGE.json] [-o FILE]\n"
        "       zorvi-receipt preview JOB.bin [--png OUT.png] [--text]\n"
        "Writes the raw ESC/POS bytes to standard output or FILE. Without a JSON file the\n"
        "input is read from standard input. Dates are printed in the local time zone (TZ).\n");
}

int runReceiptTool(const QStringList &arguments, std::istream &in, std::ostream &out, std::ostream &err,
                   const QDateTime &now)
{
    // Help is given only when it is the sole argument; "render test --help" fails as an unknown
    // option.
    if (arguments.size() == 1 && (arguments[0] == u"--help" || arguments[0] == u"-h")) {
        out << usageText().toStdString();
        return kExitOk;
    }
    const auto parsed = parseArguments(arguments);
    if (const auto *problem = std::get_if<QString>(&parsed)) {
        say(err, *problem);
        err << usageText().toStdString();
        return kExitUsage;
    }
    const Request &request = std::get<Request>(parsed);

    ByteList bytes;
    if (request.kind == u"test") {
        bytes = tickets::buildShortTestPage();
    } else if (request.kind == u"longtest") {
        bytes = tickets::buildLongTestPage();
    } else {
        const std::optional<std::string> text = readInput(request, in, err);
        if (!text)
            return kExitFailed;
        Json json;
        try {
            // A parse failure is reported with the parser's own exception message.
            json = Json::parse(*text);
        } catch (const std::exception &error) {
            say(err, QStringLiteral("invalid JSON: ") + QString::fromUtf8(error.what()));
            return kExitFailed;
        }
        try {
            if (request.kind == u"customer") {
                bytes = tickets::buildCustomerTicket(json, now);
            } else {
                if (request.acceptedOnly) {
                    // With --accepted, a message that ignoredKitchenStatus reports on produces no
                    // bytes and still exits 0.
                    if (const auto ignored = tickets::ignoredKitchenStatus(json)) {
                        say(err, QStringLiteral("ignored non-accepted status=") + *ignored);
                        return kExitOk;
                    }
                }
                bytes = tickets::buildKitchenTicket(json, now);
            }
        } catch (const std::exception &error) {
            say(err, QStringLiteral("cannot render the %1 ticket: %2").arg(request.kind, QString::fromUtf8(error.what())));
            return kExitFailed;
        }
    }

    // The output file is opened only after the ticket has been built, so a rendering failure
    // leaves any existing file untouched.
    const QByteArray raw = toRawBytes(bytes);
    if (request.output) {
        QFile file(*request.output);
        // A short write counts as a failure, just like a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(raw) != raw.size()) {
            say(err, QStringLiteral("cannot write %1: %2").arg(*request.output, file.errorString()));
            return kExitFailed;
        }
        return kExitOk;
    }
    out.write(raw.constData(), raw.size());
    out.flush();
    // The stream's state after the flush decides between 0 and 1.
    return out ? kExitOk : kExitFailed;
}

} // namespace zorvi::receipt
