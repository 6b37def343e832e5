#pragma once

#include "core/log/log_sink.h"
#include "core/printer/preferences_store.h"

#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace zorvi {

// Text values under text keys in one small JSON file. Every write replaces the file atomically
// (a temporary file in the same folder, synced, then renamed), so a crash leaves either the old
// or the new contents. A file that cannot be parsed reads as holding no values; the next write
// keeps it aside as "<file>.corrupt" before replacing it. Failures to read or write throw ZorviError.
// The disk is touched on a worker thread of the store's own, one call at a time in the order the
// calls were made (a read sees every write made before it); results arrive on the event loop.
class JsonFilePreferencesStore final : public PreferencesStore
{
public:
    static constexpr const char *kDefaultFileName = "preferences.json";

    JsonFilePreferencesStore(QString directory, LogSink &log, QString fileName = QString::fromLatin1(kDefaultFileName));
    // Waits for the calls still on the worker.
    ~JsonFilePreferencesStore() override;

    QString filePath() const;

    Task<std::optional<QString>> getString(QString key) override;
    Task<bool> setString(QString key, QString value) override;

    // Runs on the worker before each write touches the disk; lets a test stand in for a slow disk.
    void setBeforeWriteHook(std::function<void()> hook);

private:
    QString m_directory;
    QString m_fileName;
    LogSink &m_log;
    std::shared_ptr<const std::function<void()>> m_beforeWrite;
    QThreadPool m_worker;
};

// Obtains `store` (shared by every caller).
PreferencesStoreProvider preferencesStoreProvider(std::shared_ptr<PreferencesStore> store);

// The application's store in its per-user configuration folder (~/.config/Zorvi/zorvi-pos/preferences.json),
// writing its diagnostics to `log`, which outlives the provider and its copies. The folder is
// looked up on first use, once the application object has its name.
PreferencesStoreProvider applicationPreferencesStoreProvider(LogSink &log);

} // namespace zorvi
