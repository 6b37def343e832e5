#pragma once

#include "core/providers/detail/provider_element.h"
#include "core/providers/provider_subscription.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zorvi {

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

template<typename T>
class Provider;

// One replacement of a provider's value for a whole container.
struct ProviderOverride {
    const ProviderBase *provider;
    std::function<std::unique_ptr<detail::ProviderElementBase>()> makeElement;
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

private:
    template<typename U>
    friend class ProviderRef;

    template<typename T>
    detail::ProviderElement<T> &element(const Provider<T> &provider);

    std::map<const ProviderBase *, std::unique_ptr<detail::ProviderElementBase>> m_elements;
    std::vector<const ProviderBase *> m_order;
    std::map<const ProviderBase *, std::function<std::unique_ptr<detail::ProviderElementBase>()>> m_overrides;
};

// Handed to a provider's factory: reads and watches other providers, replaces its own value later
// (stream providers), and keeps resources until the container goes away.
template<typename T>
class ProviderRef
{
public:
    ProviderRef(ProviderContainer &container, detail::ProviderElement<T> &self) : m_container(container), m_self(self) {}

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
    detail::ProviderElement<T> &m_self;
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
                                    return std::make_unique<detail::ProviderElement<T>>(
                                        [value](ProviderRef<T> &) { return value; });
                                }};
    }

    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride{this, [factory] { return std::make_unique<detail::ProviderElement<T>>(factory); }};
    }

private:
    Factory m_factory;
};

template<typename T>
detail::ProviderElement<T> &ProviderContainer::element(const Provider<T> &provider)
{
    auto found = m_elements.find(&provider);
    if (found == m_elements.end()) {
        std::unique_ptr<detail::ProviderElementBase> created;
        if (auto replacement = m_overrides.find(&provider); replacement != m_overrides.end())
            created = replacement->second();
        else
            created = std::make_unique<detail::ProviderElement<T>>(provider.factory());
        created->container = this;
        auto *typed = static_cast<detail::ProviderElement<T> *>(created.get());
        m_elements.emplace(&provider, std::move(created));
        m_order.push_back(&provider);
        typed->build();
        return *typed;
    }
    return *static_cast<detail::ProviderElement<T> *>(found->second.get());
}

} // namespace zorvi
