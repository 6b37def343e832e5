#include "support/capture_server.h"
#include "support/real_loop.h"
#include "support/run_virtual.h"

#include "core/log/log_sink.h"
#include "core/printer/printer_service.h"
#include "core/shell/print_bridge_dispatcher.h"
#include "core/shell/uri.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"
#include "platform/network_transport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// A restaurant order as the web app sends it, with a fixed creation time so the ticket is known.
Json sampleOrder()
{
    return Json::parse(R"({
      "unique": "A-1024", "createdAt": "2026-03-05T19:04:00", "paymentMethod": "TARJETA",
      "table": {"name": "Terraza 4"}, "createdBy": {"name": "Lucía", "lastname": "Pérez"},
      "location": {"name": "Taquería La Zorvi", "rfc": "ZAL200101AB1", "phone": "33 1234 5678",
                   "address": {"street": "Av. Juárez 120", "city": "Guadalajara"}},
      "persons": [{"items": [
        {"quantity": 3, "name": "Tacos al pastor", "price": 2500, "extras": [{"name": "Piña", "price": 500}],
         "observations": "Sin cebolla"},
        {"quantity": 1, "name": "Agua de horchata", "portion": {"size": "Grande"}, "price": 4500}]}],
      "subtotal": 13500, "totalPrice": 15660})");
}

Json networkPrinter(const char *address)
{
    return Json{{"name", "Impresora de red"}, {"address", address}, {"type", "network"}};
}

PreferencesStoreProvider memoryStore()
{
    // Roles live in memory here; the file store has tests of its own.
    struct Store final : PreferencesStore {
        std::map<QString, QString> values;
        Task<std::optional<QString>> getString(QString key) override
        {
            const auto it = values.find(key);
            co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
        }
        Task<bool> setString(QString key, QString value) override
        {
            values[key] = value;
            co_return true;
        }
    };
    auto store = std::make_shared<Store>();
    return [store]() -> Task<PreferencesStore *> { co_return store.get(); };
}

// The virtual receipt printer tool, listening on one loopback address, saving each job to a folder.
class VirtualPrinter
{
public:
    explicit VirtualPrinter(const QString &address)
    {
        m_process.setProgram(QStringLiteral(ZORVI_VIRTUAL_PRINTER_PATH));
        m_process.setArguments({"--listen", address + ":9100", "--out", m_out.path()});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        m_ready = m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)
                  && m_process.readLine().startsWith("listening on ");
    }
    ~VirtualPrinter()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    bool ready() const { return m_ready; }
    QStringList jobFiles() const
    {
        QStringList files = QDir(m_out.path()).entryList({"*.bin"}, QDir::Files, QDir::Name);
        for (QString &file : files)
            file = m_out.filePath(file);
        return files;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_out;
    QProcess m_process;
    bool m_ready = false;
};

class RecordingPage final : public BridgePage
{
public:
    QStringList scripts;
    Task<> runJavaScript(QString script) override
    {
        scripts << script;
        co_return;
    }
    std::optional<QString> currentUrl() const override { return std::nullopt; }
};

} // namespace

TEST(PrintPath, CustomerAndKitchenTicketsReachTheVirtualPrinterByteExact)
{
    VirtualPrinter printer(QStringLiteral("127.0.0.41"));
    ASSERT_TRUE(printer.ready());

    QtClock clock;
    MemoryLogSink log;
    NetworkPrinterTransport transport;
    PrinterService service(transport, memoryStore(), clock, log);
    ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::ticket, networkPrinter("127.0.0.41"))));
    ASSERT_TRUE(runReal(service.assignPrinterRole(PrinterRole::kitchen, networkPrinter("127.0.0.41"))));

    const Json order = sampleOrder();
    const Json kitchenMessage = Json{{"action", "printKdsTicket"}, {"order", order}};
    EXPECT_TRUE(runReal(service.printOrderTicket(order))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(runReal(service.printKitchenTicket(kitchenMessage))) << log.lines().join('\n').toStdString();

    ASSERT_TRUE(CaptureServer::waitUntil([&] { return printer.jobFiles().size() == 2; }, 15s)) << "two jobs saved";
    const QStringList jobs = printer.jobFiles();
    const QDateTime unused = QDateTime::currentDateTime();
    EXPECT_EQ(VirtualPrinter::read(jobs[0]), toRawBytes(tickets::buildCustomerTicket(order, unused)));
    EXPECT_EQ(VirtualPrinter::read(jobs[1]), toRawBytes(tickets::buildKitchenTicket(kitchenMessage, unused)));
    EXPECT_TRUE(QFile::exists(QString(jobs[0]).replace(".bin", ".png"))) << "the job's preview";
}

TEST(PrintPath, PrintTicketMessageTravelsFromTheBridgeToTheNetworkPrinter)
{
    CaptureServer capture;
    ASSERT_TRUE(capture.start(QStringLiteral("127.0.0.42"), 9100)) << capture.errorString().toStdString();

    QtClock clock;
    MemoryLogSink log;
    NetworkPrinterTransport transport;
    PrinterService service(transport, memoryStore(), clock, log);
    RecordingPage page;
    PrintBridgeDispatcher dispatcher(page, service, clock, log);
    dispatcher.setLastAllowedUri(Uri::tryParse(QStringLiteral("https://app.zorvi.mx/caja")));

    const Json order = sampleOrder();
    const QString setRole =
        QString::fromStdString(Json{{"action", "setPrinterRole"}, {"role", "receipt"}, {"printer", networkPrinter("127.0.0.42")}}.dump());
    const QString print = QString::fromStdString(Json{{"action", "printTicket"}, {"order", order}}.dump());
    runReal(dispatcher._handleBridgeMessage(setRole));
    runReal(dispatcher._handleBridgeMessage(print), 30s);

    ASSERT_EQ(page.scripts.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(page.scripts[1].contains("window.onPrinterStatusUpdated(true);")) << page.scripts[1].toStdString();
    ASSERT_TRUE(CaptureServer::waitUntil([&] { return capture.finishedJobs().size() == 1; }, 10s));
    EXPECT_EQ(capture.finishedJobs().first(), toRawBytes(tickets::buildCustomerTicket(order, QDateTime::currentDateTime())));
    EXPECT_TRUE(log.lines().contains("[PrinterService] printOrderTicket: done."));
}
