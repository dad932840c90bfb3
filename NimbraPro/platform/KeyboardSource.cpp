/*
 * Turns the coming and going of an on-screen keyboard into notifications on the default center,
 * and gives views the helpers to follow them. A source reports an end frame through postWillShow
 * or postWillHide, which meet in post: it records the state, then notifies. Observers read the
 * frame back with keyboardEndFrame or pass the user info to fitSpaceToKeyboard. The Qt source gets
 * its events from the input method or, when simulating, from focus changes, and starts listening
 * only once current() has made it, which observeKeyboard sees to.
 */
#include "KeyboardSource.h"

#include "DeviceProfile.h"
#include "LayoutConstraint.h"
#include "NotificationCenter.h"
#include "Scheduler.h"
#include "TextField.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace NimbraPro {

namespace {

// Not owned; null means the Qt source is in use.
KeyboardSource *installedSource = nullptr;

KeyboardSource *qtSource()
{
    static KeyboardSource *source = new QtKeyboardSource; // lives as long as the process
    return source;
}

// The height of a phone's keyboard above the bottom safe area.
constexpr double phoneKeyboardHeight = 291;

} // namespace

std::optional<QRectF> keyboardEndFrame(const QVariantMap &userInfo)
{
    const auto found = userInfo.constFind(keyboardFrameEndUserInfoKey);
    if (found == userInfo.constEnd())
        return std::nullopt;
    // The type is checked first because toRectF on another type gives an empty rectangle, which
    // would pass for a real frame of height 0.
    if (found->typeId() == QMetaType::QRectF)
        return found->toRectF();
    if (found->typeId() == QMetaType::QRect)
        return QRectF(found->toRect());
    return std::nullopt;
}

void observeKeyboard(
    QObject *observer, std::function<void(const QVariantMap &userInfo)> willShow, std::function<void()> willHide)
{
    // Dropping the earlier handlers first keeps a repeated call from running two sets for one
    // observer.
    stopObservingKeyboard(observer);
    KeyboardSource::ensureStarted();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(keyboardWillShowNotification, observer,
        [willShow = std::move(willShow)](const Notification &notification) { willShow(notification.userInfo); });
    center.addObserver(
        keyboardWillHideNotification, observer, [willHide = std::move(willHide)](const Notification &) { willHide(); });
}

void stopObservingKeyboard(QObject *observer)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObservers(observer, keyboardWillShowNotification);
    center.removeObservers(observer, keyboardWillHideNotification);
}

void fitSpaceToKeyboard(LayoutConstraint *space, const QVariantMap &userInfo)
{
    const std::optional<QRectF> frame = keyboardEndFrame(userInfo);
    if (space && frame)
        space->setConstant(frame->height());
}

KeyboardSource::~KeyboardSource()
{
    // Destroying a source that is not the installed one must leave the installed one in place.
    if (installedSource == this)
        installedSource = nullptr;
}

KeyboardSource &KeyboardSource::current()
{
    return installedSource ? *installedSource : *qtSource();
}

void KeyboardSource::install(KeyboardSource *source)
{
    installedSource = source;
}

void KeyboardSource::postWillShow(const QRectF &endFrame)
{
    post(true, endFrame);
}

void KeyboardSource::postWillHide(const QRectF &endFrame)
{
    post(false, endFrame);
}

void KeyboardSource::post(bool willShow, const QRectF &endFrame)
{
    // Captures copies, since off the main thread this runs after post has returned. The state is
    // set before the notification, so handlers that ask the source see the new values.
    auto deliver = [this, willShow, endFrame] {
        m_visible = willShow;
        m_frame = endFrame;
        NotificationCenter::defaultCenter().post(willShow ? keyboardWillShowNotification : keyboardWillHideNotification,
            this, { { keyboardFrameEndUserInfoKey, endFrame } });
    };
    if (MainQueue::isMainThread())
        deliver();
    else
        MainQueue::async(this, deliver);
}

// --- Qt ------------------------------------------------------------------------

QtKeyboardSource::QtKeyboardSource()
{
    // Connections are made only here, so an application object has to exist before the first use
    // of the source.
    if (QInputMethod *inputMethod = QGuiApplication::inputMethod())
        connect(inputMethod, &QInputMethod::visibleChanged, this, &QtKeyboardSource::inputMethodVisibilityChanged);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &QtKeyboardSource::focusChanged);
}

QtKeyboardSource::~QtKeyboardSource() = default;

void QtKeyboardSource::setSimulatesKeyboardOnTextFocus(bool simulate)
{
    m_simulate = simulate;
    // The hide is posted here because focusChanged returns early once simulation is off and would
    // leave observers with the keyboard up.
    if (!simulate && m_simulatedShown) {
        m_simulatedShown = false;
        const QSizeF size = m_focusWindow ? QSizeF(m_focusWindow->size()) : QSizeF(DeviceProfile::current().size());
        postWillHide(simulatedKeyboardFrame(size).translated(0, simulatedKeyboardFrame(size).height()));
    }
}

QRectF QtKeyboardSource::simulatedKeyboardFrame(const QSizeF &windowSize)
{
    // With a bottom inset of 34 the height is 291 + 34 = 325, so in a window 800 high the frame
    // starts at 475; hiding moves it down by 325, to 800, just below the window.
    const double height = phoneKeyboardHeight + DeviceProfile::current().bottomInset;
    return QRectF(0, windowSize.height() - height, windowSize.width(), height);
}

bool QtKeyboardSource::isTextInput(const QWidget *widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    // Comes before the editable checks, which could otherwise accept a field that has an input
    // view.
    if (auto *field = qobject_cast<const TextField *>(widget); field && field->inputView())
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    return false;
}

void QtKeyboardSource::inputMethodVisibilityChanged()
{
    QInputMethod *inputMethod = QGuiApplication::inputMethod();
    if (!inputMethod)
        return;
    const QRectF frame = inputMethod->keyboardRectangle();
    if (inputMethod->isVisible())
        postWillShow(frame);
    else
        postWillHide(frame.translated(0, frame.height()));
}

// Moving between two text inputs posts nothing, as the keyboard is already shown. Focus going to
// no widget counts as leaving text.
void QtKeyboardSource::focusChanged(QWidget *, QWidget *now)
{
    if (!m_simulate)
        return;
    const bool text = isTextInput(now);
    if (text && !m_simulatedShown) {
        m_simulatedShown = true;
        // Kept for the hide, when the newly focused widget may be null or in another window.
        m_focusWindow = now->window();
        postWillShow(simulatedKeyboardFrame(QSizeF(m_focusWindow->size())));
    } else if (!text && m_simulatedShown) {
        m_simulatedShown = false;
        const QSizeF size = m_focusWindow ? QSizeF(m_focusWindow->size()) : QSizeF(DeviceProfile::current().size());
        const QRectF shown = simulatedKeyboardFrame(size);
        postWillHide(shown.translated(0, shown.height()));
    }
}

// --- Fake ----------------------------------------------------------------------

void FakeKeyboardSource::postWithoutUserInfo(bool willShow)
{
    // Bypasses post, so the recorded visibility and frame stay as they were.
    NotificationCenter::defaultCenter().post(
        willShow ? keyboardWillShowNotification : keyboardWillHideNotification, this);
}

} // namespace NimbraPro
