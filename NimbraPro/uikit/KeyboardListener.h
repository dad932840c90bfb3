#pragma once

#include "NimbraPro/platform/NotificationCenter.h"

#include <QObject>
#include <QRectF>

namespace NimbraPro {

// Remembers whether the on-screen keyboard is up and where it ends up, from the keyboard
// notifications, so that drop-down lists placed below their anchor stop above it.
class KeyboardListener : public QObject
{
    Q_OBJECT
public:
    // Made on first use; lives as long as the process.
    static KeyboardListener &shared();
    ~KeyboardListener() override;

    bool isVisible() const { return m_isVisible; }
    // In the coordinates of the kit's window; zero when the last notification carried none.
    QRectF keyboardFrame() const { return m_keyboardFrame; }
    bool isListening() const { return m_isListening; }

    // Observes the keyboard will-show and will-hide notifications, once; the platform's
    // keyboard source is started with it.
    void startListening();

    void keyboardWillShow(const Notification &notification);
    void keyboardWillHide(const Notification &notification);

private:
    KeyboardListener() = default;

    bool m_isVisible = false;
    QRectF m_keyboardFrame;
    bool m_isListening = false;
};

} // namespace NimbraPro
