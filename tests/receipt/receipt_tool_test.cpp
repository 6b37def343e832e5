/*
 * Runs the receipt tool two ways: in-process through runReceiptTool, with string streams and a
 * fixed clock, and as the built binary, with a chosen TZ. The tests check the exit codes: 0 on
 * success, 1 on failure with no bytes on stdout and an error prefixed by the program name, and 2
 * on bad arguments with the usage text. The binary path also checks that main passes the tool's
 * status and streams through unchanged.
 */
#include "receipt_tool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace zorvi::receipt;

namespace {

// The short test page, written out from its command table.
const QByteArray kShortPage = QByteArray::fromHex(
    "1b240000" "1b6131" "1b4501" "1d2111" "1c2e" "5a4f52564920504f53" "0a"
    "1b240000" "1b4500" "1d2100" "1c2e" "54657374205072696e74205375636365737366756c" "0a"
    "1b6402" "0a0a0a0a0a" "1d5630");

// Status is -1 when the binary did not start, timed out or did not exit normally; otherwise it is
// the tool's exit code.
struct Outcome {
    int status;
    QByteArray out;
    QByteArray err;
};

// The tool gets a fixed local moment instead of the wall clock, so rendered dates do not change
// from run to run.
Outcome runInProcess(const QStringList &arguments, const std::string &input = {})
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = runReceiptTool(arguments, in, out, err, QDateTime(QDate(2026, 3, 5), QTime(19, 4)));
    return {status, QByteArray::fromStdString(out.str()), QByteArray::fromStdString(err.str())};
}

// TZ is set in a copy of the system environment, so the child formats dates in `timeZone` while
// everything else it inherits stays the same.
Outcome runBinary(const QStringList &arguments, const QByteArray &input = {}, const QString &timeZone = u"UTC"_qs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TZ"_qs, timeZone);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVI_RECEIPT_BIN), arguments);
    if (!process.waitForStarted(10000))
        return {-1, {}, "not started"};
    process.write(input);
    // Closing the write channel gives the child end of input; a tool reading stdin to the end
    // would otherwise block until the timeout.
    process.closeWriteChannel();
    // After a timeout the child is killed and reaped for up to 2 s, so QProcess is not destroyed
    // with the process still running.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {-1, {}, "timed out"};
    }
    // The exit code means nothing after a crash, so a crash reports -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

TEST(ReceiptTool, RendersThePagesAndTickets)
{
    const Outcome test = runBinary({u"render"_qs, u"test"_qs});
    EXPECT_EQ(test.status, 0) << test.err.toStdString();
    // The size check guards the hex constant itself as well as the output.
    EXPECT_EQ(test.out.size(), 70);
    EXPECT_EQ(test.out, kShortPage);

    // The long page is checked only by its size and its first and last commands.
    const Outcome longTest = runInProcess({u"render"_qs, u"longtest"_qs});
    EXPECT_EQ(longTest.status, 0);
    EXPECT_EQ(longTest.out.size(), 1693);
    EXPECT_TRUE(longTest.out.startsWith("\x1B\x40")) << "initialise first";
    EXPECT_TRUE(longTest.out.endsWith(QByteArray("\x1D\x56\x42\x00", 4))) << "partial cut last";

    // Dates follow the environment's time zone; verbatim letters go out as their low byte.
    const QByteArray order = R"({"createdAt": "2026-03-05T01:04:00Z", "paymentMethod": "Crédito €"})";
    // The zone is six hours behind UTC, so 01:04Z shows as 07:04 PM on the previous day.
    const Outcome customer = runBinary({u"render"_qs, u"customer"_qs}, order, u"America/Mexico_City"_qs);
    EXPECT_EQ(customer.status, 0) << customer.err.toStdString();
    EXPECT_TRUE(customer.out.contains("FECHA: 04/03/2026  07:04 PM\n"));
    // é (U+00E9) goes out as byte E9, and € (U+20AC) goes out as its low byte AC.
    EXPECT_TRUE(customer.out.contains("PAGO:  Cr\xE9" "dito \xAC\n"));
    EXPECT_TRUE(customer.out.endsWith(QByteArray("\x1D\x56\x41\x00", 4)));
}

TEST(ReceiptTool, KitchenAcceptedFilterAndFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pending = dir.filePath(u"pending.json"_qs);
    const QString accepted = dir.filePath(u"accepted.json"_qs);
    const QString ticket = dir.filePath(u"ticket.bin"_qs);
    {
        QFile file(pending);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"action": "printAcceptedOrder", "status": "pending", "order": {"unique": "9"}})");
    }
    {
        QFile file(accepted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"action": "printAcceptedOrder", "status": "Accepted", "order": {"unique": "9"}})");
    }

    // A message whose status is not "Accepted" is skipped under --accepted: nothing is printed,
    // yet the run still succeeds.
    const Outcome ignored = runInProcess({u"render"_qs, u"kitchen"_qs, u"--accepted"_qs, pending});
    EXPECT_EQ(ignored.status, 0);
    EXPECT_TRUE(ignored.out.isEmpty());

    const Outcome unfiltered = runInProcess({u"render"_qs, u"kitchen"_qs, pending});
    EXPECT_EQ(unfiltered.status, 0);
    EXPECT_TRUE(unfiltered.out.contains("ORDEN: 9\n"));

    // Options may follow the file. With -o the ticket goes to the file and stdout stays empty.
    // Both messages carry order "9", so the file must equal the unfiltered render.
    const Outcome written = runInProcess({u"render"_qs, u"kitchen"_qs, accepted, u"--accepted"_qs, u"-o"_qs, ticket});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.isEmpty());
    QFile file(ticket);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), unfiltered.out);
}

TEST(ReceiptTool, FailuresExitWithOneAndWriteNoBytes)
{
    const std::pair<QStringList, QByteArray> rows[] = {
        {{u"render"_qs, u"customer"_qs}, "{\"unique\": "},
        {{u"render"_qs, u"customer"_qs}, R"({"persons": [{"items": [{"quantity": "2"}]}]})"},
        {{u"render"_qs, u"customer"_qs}, R"({"location": "64f0c2aa"})"},
        {{u"render"_qs, u"kitchen"_qs}, R"([1, 2])"},
        {{u"render"_qs, u"kitchen"_qs, u"/nonexistent/message.json"_qs}, ""},
    };
    // The rows cover truncated JSON, order fields the tool rejects, a top-level array and a
    // missing input file. In each case nothing partial may reach stdout.
    for (const auto &[arguments, input] : rows) {
        const Outcome outcome = runBinary(arguments, input);
        EXPECT_EQ(outcome.status, 1) << arguments.join(u' ').toStdString() << " " << input.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_TRUE(outcome.err.startsWith("zorvi-receipt: ")) << outcome.err.toStdString();
    }
}

TEST(ReceiptTool, BadArgumentsExitWithTwoAndTheUsage)
{
    const QStringList rows[] = {
        {},
        {u"render"_qs},
        {u"print"_qs, u"test"_qs},
        {u"render"_qs, u"receipt"_qs},
        {u"render"_qs, u"test"_qs, u"order.json"_qs},
        {u"render"_qs, u"customer"_qs, u"--accepted"_qs},
        {u"render"_qs, u"kitchen"_qs, u"--bogus"_qs},
        {u"render"_qs, u"customer"_qs, u"a.json"_qs, u"b.json"_qs},
        {u"render"_qs, u"customer"_qs, u"-o"_qs},
    };
    // The rows cover no command, an unknown verb or kind, an input file for the test page,
    // --accepted on a customer ticket, an unknown option, two input files, and -o with no path.
    for (const QStringList &arguments : rows) {
        const Outcome outcome = runInProcess(arguments, "{}");
        EXPECT_EQ(outcome.status, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_TRUE(outcome.err.contains("usage: zorvi-receipt render")) << outcome.err.toStdString();
    }
    // Checks through the binary that status 2 and the usage text survive main.
    const Outcome binary = runBinary({u"render"_qs, u"nothing"_qs});
    EXPECT_EQ(binary.status, 2);
    EXPECT_TRUE(binary.err.contains("usage:"));
}
