#pragma once

#include "core/printer/preferences_store.h"

#include <QString>

#include <map>
#include <optional>

namespace zorvi::testing {

// An in-memory preferences store that can be told to fail on reads, writes or being obtained.
class MemoryStore final : public PreferencesStore
{
public:
    std::map<QString, QString> values;
    int writes = 0;
    std::optional<QString> failObtain;
    std::optional<QString> failRead;
    std::optional<QString> failWrite;

    Task<std::optional<QString>> getString(QString key) override;
    Task<bool> setString(QString key, QString value) override;

    PreferencesStoreProvider provider();

    std::optional<QString> stored(const QString &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

} // namespace zorvi::testing
