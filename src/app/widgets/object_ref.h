#pragma once

#include <glib-object.h>

#include <utility>

namespace zorvi {

// Holds one reference to a GObject (a widget, a web view, a session) for the life of its owner.
template<typename T>
class ObjectRef
{
public:
    ObjectRef() = default;
    // Takes a new object, sinking the floating reference that widgets are created with.
    static ObjectRef sink(T *object)
    {
        ObjectRef ref;
        ref.m_object = object ? static_cast<T *>(g_object_ref_sink(object)) : nullptr;
        return ref;
    }
    // Takes over a reference the caller owns (what a `_new` function returns for plain objects).
    static ObjectRef take(T *object)
    {
        ObjectRef ref;
        ref.m_object = object;
        return ref;
    }
    ObjectRef(const ObjectRef &other) : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    ObjectRef(ObjectRef &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ObjectRef &operator=(ObjectRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ObjectRef() { reset(); }

    void reset()
    {
        if (auto *object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }
    T *get() const { return m_object; }
    operator T *() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};

} // namespace zorvi
