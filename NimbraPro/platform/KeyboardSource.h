#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

namespace NimbraPro {

class LayoutConstraint;

// Keyboard notifications, posted on the default NotificationCenter by the keyboard source.
// Their user info carries the keyboard's end frame (a QRectF, in the coordinates of the kit's
// window, the phone's screen) under keyboardFrameEndUserInfoKey.
inline const QString keyboardWillShowNotification = QStringLiteral("KeyboardWillShowNotification");
inline const QString keyboardWillHideNotification = QStringLiteral("KeyboardWillHideNotification");
inline const QString keyboardFrameEndUserInfoKey = QStringLiteral("KeyboardFrameEndUserInfoKey");

// The keyboard's end frame carried by a keyboard notification's user info; nothing when the
// user info has no rectangle under keyboardFrameEndUserInfoKey.
std::optional<QRectF> keyboardEndFrame(const QVariantMap &userInfo);

// Has `observer` follow the keyboard, in place of what it followed of it before: `willShow`
// gets the will-show notification's user info, `willHide` runs on the will-hide one. Makes
// sure a keyboard source is running.
void observeKeyboard(
    QObject *observer, std::function<void(const QVariantMap &userInfo)> willShow, std::function<void()> willHide);
// Ends what observeKeyboard started for `observer`.
void stopObservingKeyboard(QObject *observer);
// Makes `space` (a bottom space above the keyboard) as high as the keyboard a will-show
// notification's user info announces; leaves it alone when the user info names no frame.
void fitSpaceToKeyboard(LayoutConstraint *space, const QVariantMap &userInfo);

// Where the kit learns that the on-screen keyboard comes and goes. The source posts the
// keyboard notifications above; the kit's views only observe the notifications.
class KeyboardSource : public QObject
{
    Q_OBJECT
public:
    ~KeyboardSource() override;

    // The installed source; a QtKeyboardSource is made on first use when none is installed.
    static KeyboardSource &current();
    // Installs a source (not owned; tests install a FakeKeyboardSource). nullptr goes back to
    // the Qt source.
    static void install(KeyboardSource *source);
    // Makes sure a source is running, so that keyboard notifications get posted.
    static void ensureStarted() { current(); }

    // An input view shown in place of the keyboard (a picker under a text field) reports
    // itself through the source in use, so views that avoid the keyboard avoid it as well.
    static void inputViewWillShow(const QRectF &endFrame) { current().postWillShow(endFrame); }
    static void inputViewWillHide(const QRectF &endFrame) { current().postWillHide(endFrame); }

    bool isKeyboardVisible() const { return m_visible; }
    QRectF keyboardFrame() const { return m_frame; }

protected:
    KeyboardSource() = default;
    // Records the state and posts the notification (on the main thread).
    void postWillShow(const QRectF &endFrame);
    void postWillHide(const QRectF &endFrame);

private:
    void post(bool willShow, const QRectF &endFrame);

    bool m_visible = false;
    QRectF m_frame;
};

// The keyboard of the Qt platform: follows the input method's panel (an on-screen keyboard
// where the platform has one). Where the platform has none, it can stand in a phone keyboard
// while a text input has the focus, so that screens behave as on a phone.
class QtKeyboardSource final : public KeyboardSource
{
    Q_OBJECT
public:
    QtKeyboardSource();
    ~QtKeyboardSource() override;

    // Off by default: a desktop user types on a real keyboard.
    bool simulatesKeyboardOnTextFocus() const { return m_simulate; }
    void setSimulatesKeyboardOnTextFocus(bool simulate);

    // A phone keyboard's frame at the bottom of a window of the given size (the device
    // profile's bottom inset included).
    static QRectF simulatedKeyboardFrame(const QSizeF &windowSize);
    // Text inputs: line edits, text edits, plain text edits and spin boxes that are editable;
    // not a text field whose input view stands in for the keyboard.
    static bool isTextInput(const QWidget *widget);

private:
    void inputMethodVisibilityChanged();
    void focusChanged(QWidget *old, QWidget *now);

    bool m_simulate = false;
    bool m_simulatedShown = false;
    QPointer<QWidget> m_focusWindow;
};

// A keyboard that tests show and hide.
class FakeKeyboardSource final : public KeyboardSource
{
    Q_OBJECT
public:
    FakeKeyboardSource() = default;

    void show(const QRectF &endFrame) { postWillShow(endFrame); }
    void hide(const QRectF &endFrame) { postWillHide(endFrame); }
    // Posts a notification with no user info at all.
    void postWithoutUserInfo(bool willShow);
};

} // namespace NimbraPro
