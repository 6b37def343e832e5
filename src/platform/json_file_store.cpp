/*
 * Keeps string preferences in one JSON object file and reaches the disk only from a one-thread
 * pool. getString and setString each hand a blocking lambda to startBlocking on that pool.
 * readValues parses the file, and writeValue reads it again, changes one key, replaces the whole
 * file through QSaveFile and syncs the folder. A file that is not a JSON object reads as empty, is
 * logged on each read, and is copied aside before the next write. The provider functions hand out
 * one shared store as a Task.
 */
#include "platform/json_file_store.h"

#include "core/json/json.h"
#include "core/printer/printer_error.h"
#include "platform/blocking_call.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zorvi {

namespace {

// %1 appears twice, and arg fills both with the path.
constexpr auto kUnreadableFileLine = u"Preferences file %1 holds no readable settings; they are ignored, and the file is "
                                     u"kept aside as %1.corrupt on the next change.";

struct StoredValues {
    Json values = Json::object();
    bool unreadable = false; // the file exists but holds no JSON object
};

StoredValues readValues(const QString &path)
{
    QFile file(path);
    // A missing file is not unreadable: it reads as an empty object, and the first write creates
    // it.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw ZorviError(QStringLiteral("Cannot read preferences file %1: %2").arg(path, file.errorString()));
    const QByteArray raw = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ZorviError(QStringLiteral("Cannot read preferences file %1: %2").arg(path, file.errorString()));
    // Parsed without exceptions: broken text, or valid JSON that is not an object such as [1],
    // gives empty values marked unreadable instead of an error.
    Json parsed = Json::parse(raw.begin(), raw.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {Json::object(), true};
    return {std::move(parsed), false};
}

// The rename is only durable once the folder's entry is on disk too.
void syncDirectory(const QString &directory)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    // Failing to open or sync the folder is not reported; the file itself is already committed.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(directory);
#endif
}

Task<PreferencesStore *> obtain(std::shared_ptr<PreferencesStore> store)
{
    co_return store.get();
}

Task<PreferencesStore *> failToObtain(QString reason)
{
    throw ZorviError(reason);
    co_return nullptr;
}

void writeValue(const QString &directory, const QString &path, const QString &key, const QString &value)
{
    auto fail = [&path](const QString &reason) { return ZorviError(QStringLiteral("Cannot write preferences file %1: %2").arg(path, reason)); };

    // Each write reads the file afresh, so keys written since the last read are kept; an
    // unreadable file contributes no values.
    StoredValues stored = readValues(path);
    stored.values[key.toStdString()] = value.toStdString();
    std::string text;
    try {
        // Dumping can throw; its message becomes a write error before anything on disk has
        // changed.
        text = stored.values.dump(2) + '\n';
    } catch (const std::exception &e) {
        throw fail(QString::fromUtf8(e.what()));
    }

    if (!QDir().mkpath(directory))
        throw fail(QStringLiteral("cannot create the folder %1").arg(directory));
    if (stored.unreadable) {
        // Whatever is in there was not written by us; keep it for whoever wants to look.
        const QString aside = path + QStringLiteral(".corrupt");
        // QFile::copy does not overwrite, so an older .corrupt copy is removed first; copying
        // rather than renaming leaves the original for QSaveFile to replace.
        QFile::remove(aside);
        if (!QFile::copy(path, aside))
            throw fail(QStringLiteral("cannot keep the unreadable file aside as %1").arg(aside));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const QString reason = file.errorString();
        // Drops the temporary file, so the old contents stay in place.
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.commit())
        throw fail(file.errorString());
    syncDirectory(directory);
}

} // namespace

JsonFilePreferencesStore::JsonFilePreferencesStore(QString directory, LogSink &log, QString fileName)
    : m_directory(std::move(directory)), m_fileName(std::move(fileName)), m_log(log)
{
    // One thread keeps the calls in the order they were made.
    m_worker.setMaxThreadCount(1);
    // An idle worker thread is let go after ten seconds and started again by the next call.
    m_worker.setExpiryTimeout(10000);
}

JsonFilePreferencesStore::~JsonFilePreferencesStore()
{
    // Blocks until queued disk work has run, so a pending write is not cut off when the store goes
    // away.
    m_worker.waitForDone();
}

QString JsonFilePreferencesStore::filePath() const
{
    return QDir(m_directory).filePath(m_fileName);
}

void JsonFilePreferencesStore::setBeforeWriteHook(std::function<void()> hook)
{
    // Work already queued keeps the hook it captured; a new hook applies only to later calls.
    m_beforeWrite = std::make_shared<const std::function<void()>>(std::move(hook));
}

Task<std::optional<QString>> JsonFilePreferencesStore::getString(QString key)
{
    const QString path = filePath();
    std::function<StoredValues()> work = [path] { return readValues(path); };
    // Named rather than temporary: the compiler mishandles temporaries of an awaited expression.
    Future<StoredValues> reading = startBlocking(m_worker, std::move(work));
    const StoredValues stored = co_await reading;
    if (stored.unreadable)
        m_log.write(QString::fromUtf16(kUnreadableFileLine).arg(path));
    const auto it = stored.values.find(key.toStdString());
    // A key holding a number or other non-string value reads as absent.
    if (it == stored.values.end() || !it->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(it->get<std::string>());
}

Task<bool> JsonFilePreferencesStore::setString(QString key, QString value)
{
    std::function<bool()> work = [directory = m_directory, path = filePath(), key, value, beforeWrite = m_beforeWrite] {
        if (beforeWrite && *beforeWrite)
            (*beforeWrite)();
        writeValue(directory, path, key, value);
        return true;
    };
    Future<bool> writing = startBlocking(m_worker, std::move(work));
    co_return co_await writing;
}

PreferencesStoreProvider preferencesStoreProvider(std::shared_ptr<PreferencesStore> store)
{
    return [store] { return obtain(store); };
}

PreferencesStoreProvider applicationPreferencesStoreProvider(LogSink &log)
{
    // Shared by every copy of the provider, so all of them create and then reuse a single store.
    auto store = std::make_shared<std::shared_ptr<PreferencesStore>>();
    return [store, &log]() -> Task<PreferencesStore *> {
        if (!*store) {
            const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
            // Nothing is stored on this failure, so a later call looks the folder up again.
            if (directory.isEmpty())
                return failToObtain(QStringLiteral("No folder for the application's preferences on this machine"));
            *store = std::make_shared<JsonFilePreferencesStore>(directory, log);
        }
        return obtain(*store);
    };
}

} // namespace zorvi
