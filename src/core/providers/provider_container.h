#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvi {

class ProviderContainer;
class ProviderElementBase;

// Identity of one global provider. Providers are declared once for the whole program; their values
// live in a container, created on first use and kept as long as the container.
class ProviderBase
{
public:
    explicit ProviderBase(QString name) : m_name(std::move(name)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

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
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

template<typename T>
class Provider;

// Handed to a provider's factory: reads and watches other providers, replaces its own value later
// (stream providers), and keeps resources until the container goes away.
template<typename T>
class ProviderRef;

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

// One replacement of a provider's value for a whole container.
struct ProviderOverride {
    const ProviderBase *provider;
    std::function<std::unique_ptr<ProviderElementBase>()> makeElement;
};

// The root scope: holds every provider value of the running application.
class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {})
    {
        for (auto &item : overrides)
            m_overrides.emplace(item.provider, std::move(item.makeElement));
    }
    ~ProviderContainer()
    {
        // Dependents first: they were created after what they watch.
        while (!m_order.empty()) {
            m_elements.erase(m_order.back());
            m_order.pop_back();
        }
    }
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The current value; creates the provider on first use. A factory's error is raised again.
    template<typename T>
    T read(const Provider<T> &provider)
    {
        return element(provider).value();
    }

    // Calls `listener` with each new value that differs from the previous one.
    template<typename T, typename Listener>
    ProviderSubscription listen(const Provider<T> &provider, Listener listener)
    {
        return element(provider).listen(std::function<void(const T &)>(std::move(listener)));
    }

    template<typename T>
    ProviderElement<T> &element(const Provider<T> &provider);

private:
    std::map<const ProviderBase *, std::unique_ptr<ProviderElementBase>> m_elements;
    std::vector<const ProviderBase *> m_order;
    std::map<const ProviderBase *, std::function<std::unique_ptr<ProviderElementBase>()>> m_overrides;
};

template<typename T>
class ProviderRef
{
public:
    ProviderRef(ProviderContainer &container, ProviderElement<T> &self) : m_container(container), m_self(self) {}

    // Reads `provider` and rebuilds the provider being built whenever that value changes.
    template<typename U>
    U watch(const Provider<U> &provider)
    {
        auto &dependency = m_container.element(provider);
        dependency.dependents.insert(&m_self);
        return dependency.value();
    }

    template<typename U>
    U read(const Provider<U> &provider)
    {
        return m_container.read(provider);
    }

    // Replaces the value later on (stream providers); unchanged values are not announced.
    std::function<void(T)> setter()
    {
        auto *self = &m_self;
        return [self](T value) { self->setValue(std::move(value)); };
    }

    void onDispose(std::function<void()> disposer) { m_self.disposers.push_back(std::move(disposer)); }

    ProviderContainer &container() { return m_container; }

private:
    ProviderContainer &m_container;
    ProviderElement<T> &m_self;
};

template<typename T>
class Provider : public ProviderBase
{
public:
    using Factory = std::function<T(ProviderRef<T> &)>;

    Provider(QString name, Factory factory) : ProviderBase(std::move(name)), m_factory(std::move(factory)) {}

    const Factory &factory() const { return m_factory; }

    // The same provider with a fixed value, for a container's root overrides.
    ProviderOverride overrideWithValue(T value) const
    {
        return ProviderOverride{this, [value] {
                                    return std::make_unique<ProviderElement<T>>(
                                        [value](ProviderRef<T> &) { return value; });
                                }};
    }

    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride{this, [factory] { return std::make_unique<ProviderElement<T>>(factory); }};
    }

private:
    Factory m_factory;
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

template<typename T>
ProviderElement<T> &ProviderContainer::element(const Provider<T> &provider)
{
    auto found = m_elements.find(&provider);
    if (found == m_elements.end()) {
        std::unique_ptr<ProviderElementBase> created;
        if (auto replacement = m_overrides.find(&provider); replacement != m_overrides.end())
            created = replacement->second();
        else
            created = std::make_unique<ProviderElement<T>>(provider.factory());
        created->container = this;
        auto *typed = static_cast<ProviderElement<T> *>(created.get());
        m_elements.emplace(&provider, std::move(created));
        m_order.push_back(&provider);
        typed->build();
        return *typed;
    }
    return *static_cast<ProviderElement<T> *>(found->second.get());
}

} // namespace zorvi
