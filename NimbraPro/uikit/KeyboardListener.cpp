/*
 * Records whether the on-screen keyboard is up and where it ends, in one shared object. Nothing is
 * recorded until startListening has subscribed it to the keyboard notifications.
 */
#include "KeyboardListener.h"

#include "NimbraPro/platform/KeyboardSource.h"

namespace NimbraPro {

KeyboardListener &KeyboardListener::shared()
{
    // Created on first use and not destroyed at exit, so static destruction order cannot affect
    // it.
    static KeyboardListener *listener = new KeyboardListener;
    return *listener;
}

KeyboardListener::~KeyboardListener()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void KeyboardListener::startListening()
{
    // A second call must not add the observers again, or each notification would be handled twice.
    if (m_isListening)
        return;
    m_isListening = true;
    KeyboardSource::ensureStarted();
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(keyboardWillShowNotification, this, [this](const Notification &n) { keyboardWillShow(n); });
    center.addObserver(keyboardWillHideNotification, this, [this](const Notification &n) { keyboardWillHide(n); });
}

void KeyboardListener::keyboardWillShow(const Notification &notification)
{
    m_isVisible = true;
    m_keyboardFrame = keyboardEndFrame(notification.userInfo).value_or(QRectF());
}

void KeyboardListener::keyboardWillHide(const Notification &notification)
{
    m_isVisible = false;
    // The end frame is stored on hiding too, so a frame alone does not mean the keyboard is
    // visible; a notification without one gives an empty rectangle.
    m_keyboardFrame = keyboardEndFrame(notification.userInfo).value_or(QRectF());
}

} // namespace NimbraPro
