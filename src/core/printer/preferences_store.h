#pragma once

#include "core/async/task.h"

#include <QString>

#include <functional>
#include <optional>

namespace zorvi {

// A persistent key-value store of texts. Failures throw ZorviError.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;
    virtual Task<std::optional<QString>> getString(QString key) = 0;
    virtual Task<bool> setString(QString key, QString value) = 0;
};

// The store is obtained asynchronously; obtaining it may fail.
using PreferencesStoreProvider = std::function<Task<PreferencesStore *>()>;

} // namespace zorvi
