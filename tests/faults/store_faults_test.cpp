#include "platform/json_file_store.h"
#include "store_values.h"
#include "support/event_loop.h"
#include "support/fake_transport.h"
#include "support/memory_store.h"
#include "support/printer_service_probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

std::optional<QString> storedValue(const QString &folder, const char *key)
{
    NullLogSink log;
    JsonFilePreferencesStore store(folder, log);
    return runReal(store.getString(QString::fromLatin1(key)));
}

} // namespace

// The writer is killed at random moments while it replaces the file; every time, the file still
// parses and holds a whole value at least as new as the last one known to be on disk, the other
// keys are kept, and the next write works.
TEST(StoreFaults, KillDuringAWriteLeavesTheOldOrTheNewValue)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    NullLogSink log;
    {
        JsonFilePreferencesStore store(folder, log);
        runReal(store.setString(kStoreWriterOtherKey, "kept"));
    }
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> killAfterMs(0, 40);
    constexpr int kCycles = 12;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        const int first = cycle * 1'000'000;
        QProcess writer;
        writer.start(QStringLiteral(ZORVI_STORE_WRITER_PATH), {folder, QString::number(first)});
        ASSERT_TRUE(writer.waitForStarted(10'000)) << writer.errorString().toStdString();
        ASSERT_TRUE(writer.waitForReadyRead(30'000)) << "the writer never finished its first round";
        ASSERT_EQ(writer.readLine().trimmed(), "ready");
        // A killed process is the fault under test, so this waits in real time.
        QThread::msleep(static_cast<unsigned long>(killAfterMs(random)));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10'000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        QFile file(folder + "/preferences.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        EXPECT_FALSE(Json::parse(contents.toStdString(), nullptr, false).is_discarded()) << "the file no longer parses";
        EXPECT_FALSE(QFile::exists(folder + "/preferences.json.corrupt"));

        const std::optional<QString> value = storedValue(folder, kStoreWriterKey);
        ASSERT_TRUE(value.has_value());
        const std::optional<int> round = storeWriterRound(*value);
        ASSERT_TRUE(round.has_value()) << "torn value of " << value->size() << " characters";
        EXPECT_GE(*round, first);
        EXPECT_EQ(storedValue(folder, kStoreWriterOtherKey), std::optional<QString>("kept"));
    }
    JsonFilePreferencesStore store(folder, log);
    EXPECT_TRUE(runReal(store.setString(kStoreWriterKey, "after")));
    EXPECT_EQ(runReal(store.getString(kStoreWriterKey)), std::optional<QString>("after"));
}

// A stored configuration that cannot be read costs the set-up but never the service: nothing is
// configured, the fault is logged, and the next assignment is stored whole.
TEST(StoreFaults, CorruptStoredConfigurationIsLoggedAndTheNextAssignmentWorks)
{
    const Json caja{{"name", "Caja"}, {"address", "usb-1"}, {"type", "usb"}};
    const QString cajaRecord = QStringLiteral(R"({"ticket":{"name":"Caja","address":"usb-1","type":"usb","vendorId":"","productId":""}})");
    struct Row {
        const char *what;
        QByteArray file;
        bool logged; // the file parsed, so the service sees the bad value and says so
    };
    const Row rows[] = {
        {"file cut short", R"({"configured_local_printers_v1": "{\"ticket\":{\"na)", false},
        {"value cut short", R"({"configured_local_printers_v1": "{\"ticket\":{\"na"})", true},
        {"value of the wrong shape", R"({"configured_local_printers_v1": "[1,2,3]"})", false},
        {"binary garbage", QByteArray("\x00\xff\xfe{", 4), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        {
            QFile file(dir.filePath("preferences.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.file);
        }
        VirtualClock clock;
        FakeTransport transport(&clock);
        MemoryLogSink log;
        auto store = std::make_shared<JsonFilePreferencesStore>(dir.path(), log);
        PrinterServiceProbe service(transport, preferencesStoreProvider(store), clock, log);

        EXPECT_EQ(runReal(service.getConfiguredPrinters()).toJson().dump(), R"({"ticket":null,"kitchen":null})");
        const bool logged = std::any_of(log.lines().begin(), log.lines().end(), [](const QString &line) {
            return line.startsWith("[PrinterService] Failed to restore printer configuration: ");
        });
        EXPECT_EQ(logged, row.logged) << log.lines().join('\n').toStdString();

        EXPECT_TRUE(runReal(service.assignPrinterRole(PrinterRole::ticket, caja)));
        EXPECT_EQ(runReal(store->getString(PrinterService::kConfigKey)), std::optional<QString>(cajaRecord));
    }
}
