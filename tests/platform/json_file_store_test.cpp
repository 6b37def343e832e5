#include "core/printer/printer_error.h"
#include "platform/json_file_store.h"
#include "support/event_loop.h"
#include "support/failure_text.h"
#include "support/fake_transport.h"
#include "support/printer_service_probe.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lowers the size any file of this process may grow to, for as long as it lives; applies to root too.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

Task<> noteWrite(Task<bool> write, QString name, QStringList *finished)
{
    co_await std::move(write);
    finished->append(name);
}

Task<> noteRead(Task<std::optional<QString>> read, QStringList *finished)
{
    const std::optional<QString> value = co_await std::move(read);
    finished->append("read " + value.value_or("nothing"));
}

} // namespace

TEST(JsonFileStore, TextsSurviveAReopenExactlyAndOtherKeysAreKept)
{
    MemoryLogSink log;
    QTemporaryDir dir;
    const QString folder = dir.filePath("Zorvi POS/nested");
    const QString texts[] = {
        R"({"ticket":{"name":"Caja","address":"192.168.1.50","type":"network","vendorId":"","productId":""}})",
        QStringLiteral("¡GRACIAS! — ×\n\t\"quoted\" \\ 😀"),
        QString(),
        QStringLiteral("  spaces kept  "),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        {
            JsonFilePreferencesStore store(folder, log);
            EXPECT_TRUE(runReal(store.setString("other", "kept")));
            EXPECT_TRUE(runReal(store.setString("configured_local_printers_v1", text)));
        }
        JsonFilePreferencesStore reopened(folder, log);
        EXPECT_EQ(runReal(reopened.getString("configured_local_printers_v1")), std::optional<QString>(text));
        EXPECT_EQ(runReal(reopened.getString("other")), std::optional<QString>("kept"));
        EXPECT_EQ(runReal(reopened.getString("missing")), std::nullopt);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"preferences.json"}) << "no temporary files left";
}

TEST(JsonFileStore, NothingStoredReadsAsNoValue)
{
    MemoryLogSink log;
    QTemporaryDir dir;
    JsonFilePreferencesStore store(dir.filePath("never-created"), log);
    EXPECT_EQ(runReal(store.getString("configured_local_printers_v1")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never-created"))) << "reading creates nothing";
}

TEST(JsonFileStore, UnwritableStoreThrowsNamingThePath)
{
    MemoryLogSink log;
    QTemporaryDir dir;
    // A folder path that is a regular file stops root as well as anyone else.
    const QString blocker = dir.filePath("blocker");
    writeFile(blocker, "not a folder");
    const QString paths[] = {blocker, blocker + "/below"};
    for (const QString &folder : paths) {
        SCOPED_TRACE(folder.toStdString());
        JsonFilePreferencesStore store(folder, log);
        const QString error = failureText(store.setString("k", "v"));
        EXPECT_TRUE(error.startsWith("Cannot write preferences file " + store.filePath() + ": ")) << error.toStdString();
    }
    EXPECT_EQ(readAll(blocker), "not a folder");
}

TEST(JsonFileStore, FailedWriteLeavesTheOldFileWhole)
{
    MemoryLogSink log;
    QTemporaryDir dir;
    JsonFilePreferencesStore store(dir.path(), log);
    runReal(store.setString("configured_local_printers_v1", "old"));
    const QByteArray before = readAll(store.filePath());

    QString error;
    {
        // The new file runs out of room half-way, as on a full disk.
        FileSizeLimit limit(16 * 1024);
        error = failureText(store.setString("configured_local_printers_v1", QString(256 * 1024, u'x')));
    }
    EXPECT_TRUE(error.startsWith("Cannot write preferences file " + store.filePath() + ": ")) << error.toStdString();
    EXPECT_EQ(readAll(store.filePath()), before);
    EXPECT_EQ(runReal(store.getString("configured_local_printers_v1")), std::optional<QString>("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"preferences.json"}) << "no temporary files left";
}

TEST(JsonFileStore, UnreadableFileReadsEmptyIsLoggedAndIsKeptAsideOnTheNextWrite)
{
    const QByteArray rows[] = {"{\"configured_local_printers_v1\": \"trunc", "[1,2]", "", "\xff\xfe garbage"};
    for (const QByteArray &corrupt : rows) {
        SCOPED_TRACE(corrupt.toStdString());
        QTemporaryDir dir;
        MemoryLogSink log;
        // Placeholders in the path stay as they are in the line.
        JsonFilePreferencesStore store(dir.filePath("%1 till %2"), log);
        ASSERT_TRUE(QDir().mkpath(dir.filePath("%1 till %2")));
        writeFile(store.filePath(), corrupt);

        EXPECT_EQ(runReal(store.getString("configured_local_printers_v1")), std::nullopt);
        const QString path = dir.filePath("%1 till %2/preferences.json");
        EXPECT_EQ(log.lines(), QStringList{"Preferences file " + path + " holds no readable settings; they are ignored, and the "
                                           "file is kept aside as " + path + ".corrupt on the next change."})
            << "the lost settings are not lost silently";
        EXPECT_EQ(readAll(store.filePath()), corrupt) << "reading changes nothing";
        runReal(store.setString("configured_local_printers_v1", "{}"));
        EXPECT_EQ(runReal(store.getString("configured_local_printers_v1")), std::optional<QString>("{}"));
        EXPECT_EQ(readAll(store.filePath() + ".corrupt"), corrupt);
    }
}

TEST(JsonFileStore, AFolderInPlaceOfTheFileFailsReadsAndWrites)
{
    MemoryLogSink log;
    QTemporaryDir dir;
    JsonFilePreferencesStore store(dir.path(), log);
    ASSERT_TRUE(QDir(dir.path()).mkdir("preferences.json"));
    EXPECT_TRUE(failureText(store.getString("k")).startsWith("Cannot read preferences file " + store.filePath()));
    EXPECT_TRUE(failureText(store.setString("k", "v")).startsWith("Cannot read preferences file " + store.filePath()));
}

// The service with the real store: assignments persist across instances, and a store that
// cannot be written fails the role operation with its error.
TEST(JsonFileStore, PrinterRolesPersistAndAFailingStoreFailsTheAssignment)
{
    QTemporaryDir dir;
    VirtualClock clock;
    FakeTransport transport(&clock);
    MemoryLogSink log;
    const Json kitchen{{"name", "Cocina"}, {"address", "192.168.1.60"}, {"type", "network"}};
    {
        PrinterServiceProbe service(transport, preferencesStoreProvider(std::make_shared<JsonFilePreferencesStore>(dir.path(), log)),
                                    clock, log);
        EXPECT_TRUE(runReal(service.assignPrinterRole(PrinterRole::kitchen, kitchen)));
    }
    {
        PrinterServiceProbe service(transport, preferencesStoreProvider(std::make_shared<JsonFilePreferencesStore>(dir.path(), log)),
                                    clock, log);
        const ConfiguredPrinters configured = runReal(service.getConfiguredPrinters());
        EXPECT_EQ(configured.toJson().dump(),
                  R"({"ticket":null,"kitchen":{"name":"Cocina","address":"192.168.1.60","type":"network","vendorId":"","productId":""}})");
    }

    const QString blocker = dir.filePath("blocker");
    writeFile(blocker, "x");
    auto failing = std::make_shared<JsonFilePreferencesStore>(blocker, log);
    PrinterServiceProbe service(transport, preferencesStoreProvider(failing), clock, log);
    const QString error = failureText(service.assignPrinterRole(PrinterRole::ticket, kitchen));
    EXPECT_TRUE(error.startsWith("Cannot write preferences file " + failing->filePath() + ": ")) << error.toStdString();
}

TEST(JsonFileStore, ApplicationStoreLivesInTheConfigFolderAndIsShared)
{
    MemoryLogSink log;
    const PreferencesStoreProvider provider = applicationPreferencesStoreProvider(log);
    PreferencesStore *first = runReal(provider());
    PreferencesStore *again = runReal(PreferencesStoreProvider(provider)());
    EXPECT_EQ(first, again) << "copies of the provider share one store";
    const auto *store = dynamic_cast<JsonFilePreferencesStore *>(first);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->filePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.json");
}

// A write held up by a slow disk holds up neither the event loop nor the order of the calls.
TEST(JsonFileStore, ASlowDiskKeepsTheEventLoopRunningAndTheCallsInOrder)
{
    QTemporaryDir dir;
    MemoryLogSink log;
    JsonFilePreferencesStore store(dir.path(), log);
    QSemaphore diskFree;
    std::atomic<int> writesStarted{0};
    std::atomic<bool> diskTimedOut{false};
    QStringList onDiskAtEachWrite;
    store.setBeforeWriteHook([&] {
        onDiskAtEachWrite.append(QString::fromUtf8(readAll(store.filePath())).simplified());
        ++writesStarted;
        // Bounded, so that a blocked event loop fails the test instead of hanging it.
        diskTimedOut = diskTimedOut || !diskFree.tryAcquire(1, 20000);
    });

    QStringList finished;
    std::vector<Future<>> calls;
    calls.push_back(toFuture(noteWrite(store.setString("k", "first"), "first", &finished)));
    calls.push_back(toFuture(noteWrite(store.setString("k", "second"), "second", &finished)));
    calls.push_back(toFuture(noteRead(store.getString("k"), &finished)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return writesStarted == 1; }));
    EXPECT_TRUE(finished.isEmpty());

    // Only the event loop frees the disk: were it blocked, nothing would move.
    QTimer::singleShot(0, [&diskFree] { diskFree.release(2); });
    runReal(whenAll(calls));
    EXPECT_FALSE(diskTimedOut);
    EXPECT_EQ(finished, QStringList({"first", "second", "read second"}));
    EXPECT_EQ(onDiskAtEachWrite, QStringList({"", R"({ "k": "first" })"})) << "each write starts after the one before it ended";
}
