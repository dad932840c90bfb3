#pragma once

#include <memory>

namespace NimbraPro {

// Base of delegate protocols (the socket managers', the stepper's). It lets an object hold its
// delegate without owning it and still know when the delegate is gone, whatever kind of object
// adopts the protocol: nothing ever calls a delegate that no longer exists.
class DelegateLifetime
{
public:
    DelegateLifetime() = default;
    // A copy is a different object with a life of its own.
    DelegateLifetime(const DelegateLifetime &) { }
    DelegateLifetime &operator=(const DelegateLifetime &) { return *this; }

protected:
    ~DelegateLifetime() = default;

private:
    template<typename> friend class WeakDelegate;
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

// A delegate slot that empties itself when the delegate is destroyed.
template<typename Protocol> class WeakDelegate
{
public:
    WeakDelegate() = default;
    WeakDelegate(Protocol *delegate) { reset(delegate); }
    WeakDelegate &operator=(Protocol *delegate)
    {
        reset(delegate);
        return *this;
    }

    void reset(Protocol *delegate = nullptr)
    {
        m_delegate = delegate;
        m_lifetime = delegate ? std::weak_ptr<char>(static_cast<DelegateLifetime *>(delegate)->m_lifetime)
                              : std::weak_ptr<char>();
    }
    // The delegate while it exists, else null.
    Protocol *get() const { return m_lifetime.expired() ? nullptr : m_delegate; }
    Protocol *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Protocol *m_delegate = nullptr;
    std::weak_ptr<char> m_lifetime;
};

} // namespace NimbraPro
