/*
 * Wraps a cancel callback so a subscription ends at most once: moving hands the callback over and
 * empties the source, move assignment first cancels the current one, and reset or destruction runs
 * it.
 */
#pragma once

#include <functional>
#include <utility>

namespace zorvi {

// Ends a listener's subscription when destroyed.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ProviderSubscription(ProviderSubscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~ProviderSubscription() { reset(); }
    void reset()
    {
        // The member is emptied before the call, so a second reset, or a reset reached from inside
        // the cancel, does nothing.
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

} // namespace zorvi
