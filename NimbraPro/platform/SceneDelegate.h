#pragma once

#include <QObject>
#include <QPointer>

namespace NimbraPro {

// A scene's delegate, not owned. When the delegate is a QObject it is followed weakly, so a
// scene stops calling it once it is destroyed; any other delegate is taken as it is.
template<typename Protocol> class SceneDelegate
{
public:
    SceneDelegate() = default;
    SceneDelegate(Protocol *delegate) { reset(delegate); }
    SceneDelegate &operator=(Protocol *delegate)
    {
        reset(delegate);
        return *this;
    }

    void reset(Protocol *delegate = nullptr)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject *>(delegate);
        m_isObject = m_object != nullptr;
    }
    // The delegate while it exists, else null.
    Protocol *get() const { return m_isObject && !m_object ? nullptr : m_delegate; }
    Protocol *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Protocol *m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

} // namespace NimbraPro
