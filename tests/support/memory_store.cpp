/*
 * In-memory preferences whose every operation first yields to the event loop, so callers always
 * really suspend, then throws ZorviError with the configured text if one is set.
 */
#include "support/memory_store.h"

#include "core/async/post.h"
#include "core/printer/printer_error.h"

namespace zorvi::testing {

Task<std::optional<QString>> MemoryStore::getString(QString key)
{
    co_await YieldToEventLoop{};
    if (failRead)
        throw ZorviError(*failRead);
    co_return stored(key);
}

Task<bool> MemoryStore::setString(QString key, QString value)
{
    co_await YieldToEventLoop{};
    if (failWrite)
        throw ZorviError(*failWrite);
    // Only writes that succeed are counted; a failing write leaves values unchanged.
    ++writes;
    values[key] = value;
    co_return true;
}

PreferencesStoreProvider MemoryStore::provider()
{
    // The provider captures this, so the store must outlive the provider and any task it starts.
    return [this]() -> Task<PreferencesStore *> {
        co_await YieldToEventLoop{};
        if (failObtain)
            throw ZorviError(*failObtain);
        co_return this;
    };
}

} // namespace zorvi::testing
