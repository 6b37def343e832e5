#pragma once

#include "core/providers/provider_subscription.h"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvi {

class ProviderContainer;
template<typename T>
class ProviderRef;

namespace detail {

// The value of one provider inside one container, with what watches it and what it holds.
class ProviderElementBase
{
public:
    virtual ~ProviderElementBase() = default;
    // Rebuilds the value after a watched provider changed.
    virtual void rebuild() = 0;

    std::set<ProviderElementBase *> dependents;
    std::vector<std::function<void()>> disposers;
    ProviderContainer *container = nullptr;

    void notifyDependents()
    {
        // Copy: a rebuild may watch again and add to the set.
        const auto targets = dependents;
        for (auto *dependent : targets)
            dependent->rebuild();
    }
};

template<typename T>
class ProviderElement final : public ProviderElementBase
{
public:
    using Factory = std::function<T(ProviderRef<T> &)>;
    using Listener = std::function<void(const T &)>;

    explicit ProviderElement(Factory factory) : m_factory(std::move(factory)) {}
    ~ProviderElement() override
    {
        for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
            (*it)();
    }

    void build();
    void rebuild() override { build(); }

    const T &value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

    // Replaces the value; listeners and dependents hear of it only when it differs.
    void setValue(T value)
    {
        if (m_building) {
            // A source that answers while the factory still runs: that answer is newer.
            m_pending = std::move(value);
            return;
        }
        if (!m_error && m_value && *m_value == value)
            return;
        m_error = nullptr;
        m_value = std::move(value);
        notify();
    }

    ProviderSubscription listen(Listener listener)
    {
        const int id = m_nextListener++;
        m_listeners.emplace(id, std::move(listener));
        return ProviderSubscription([this, id] { m_listeners.erase(id); });
    }

private:
    void notify()
    {
        notifyDependents();
        const auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners)
            if (m_value)
                listener(*m_value);
    }

    Factory m_factory;
    std::optional<T> m_value;
    std::optional<T> m_pending;
    std::exception_ptr m_error;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
    bool m_building = false;
};

template<typename T>
void ProviderElement<T>::build()
{
    if (m_building)
        throw std::logic_error("provider depends on itself");
    m_building = true;
    ProviderRef<T> ref(*container, *this);
    try {
        T next = m_factory(ref);
        m_building = false;
        if (m_pending)
            next = *std::exchange(m_pending, std::nullopt);
        setValue(std::move(next));
    } catch (...) {
        m_building = false;
        const bool hadValue = m_value.has_value() && !m_error;
        m_error = std::current_exception();
        if (hadValue)
            notifyDependents();
    }
}

} // namespace detail

} // namespace zorvi
