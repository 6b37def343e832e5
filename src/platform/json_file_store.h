#pragma once

#include "core/printer/preferences_store.h"

#include <QString>

#include <memory>

namespace zorvi {

// Text values under text keys in one small JSON file. Every write replaces the file atomically
// (a temporary file in the same folder, synced, then renamed), so a crash leaves either the old
// or the new contents. A file that cannot be parsed reads as holding no values; the next write
// keeps it aside as "<file>.corrupt" before replacing it. Failures to read or write throw ZorviError.
class JsonFilePreferencesStore final : public PreferencesStore
{
public:
    static constexpr const char *kDefaultFileName = "preferences.json";

    explicit JsonFilePreferencesStore(QString directory, QString fileName = QString::fromLatin1(kDefaultFileName));

    QString filePath() const;

    Task<std::optional<QString>> getString(QString key) override;
    Task<bool> setString(QString key, QString value) override;

private:
    QString m_directory;
    QString m_fileName;
};

// Obtains `store` (shared by every caller).
PreferencesStoreProvider preferencesStoreProvider(std::shared_ptr<PreferencesStore> store);

// The application's store in its per-user configuration folder (~/.config/Zorvi/zorvi-pos/preferences.json).
// The folder is looked up on first use, once the application object has its name.
PreferencesStoreProvider applicationPreferencesStoreProvider();

} // namespace zorvi
