/*
 * Keeps scrollable content reachable above the on-screen keyboard by adding space below it. The
 * content sits in a holder widget, and the holder's layout margins play the part of the content
 * inset. Keyboard notifications arrive through observers added in the constructor, change the
 * bottom inset and pass through setContentInset to applyInset, which refreshes the scroll range.
 */
#include "KeyboardAvoidingScrollView.h"

#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/ScrollIndicator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

KeyboardAvoidingScrollView::KeyboardAvoidingScrollView(QWidget *parent)
    : LayerBacked<QScrollArea>(parent)
    , m_holder(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    // The view's own background (its layer) shows behind the content, as on the phone.
    viewport()->setAutoFillBackground(false);
    setWidgetResizable(true);
    ScrollIndicator::attach(this);
    m_holder->setObjectName(QStringLiteral("contentHolder"));
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // The base version is named because this class has its own setWidget, which would put the
    // holder inside itself. The scroll area takes ownership of the holder.
    QScrollArea::setWidget(m_holder);
    // Must follow setWidget, which turns background filling on for the widget it is given.
    m_holder->setAutoFillBackground(false);
    Appearance::apply(this, Appearance::ViewClass::View);

    KeyboardSource::ensureStarted();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(keyboardWillShowNotification, this,
        [this](const Notification &notification) { keyboardWillShowWithNotification(notification); });
    center.addObserver(keyboardWillHideNotification, this,
        [this](const Notification &notification) { keyboardWillHideWithNotification(notification); });
}

KeyboardAvoidingScrollView::~KeyboardAvoidingScrollView()
{
    // The observers capture this, so they must not outlive the view.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void KeyboardAvoidingScrollView::setWidget(QWidget *content)
{
    // Setting the same widget again must stop here, or it would be deleted just below and then
    // used.
    if (m_content == content)
        return;
    // The previous content is owned by this view and is destroyed when replaced; a null argument
    // just empties the view.
    if (m_content)
        delete m_content;
    m_content = content;
    if (content)
        m_holder->layout()->addWidget(content);
}

void KeyboardAvoidingScrollView::setContentInset(const QMarginsF &inset)
{
    m_contentInset = inset;
    applyInset();
}

void KeyboardAvoidingScrollView::applyInset()
{
    // Layout margins are whole numbers: 12.5 becomes 13 and a negative inset becomes 0, while
    // m_contentInset keeps the exact value.
    auto side = [](double value) { return int(std::lround(std::max(0.0, value))); };
    m_holder->layout()->setContentsMargins(side(m_contentInset.left()), side(m_contentInset.top()),
        side(m_contentInset.right()), side(m_contentInset.bottom()));
    // The scroll range follows the holder's size hint at once.
    m_holder->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    // Sent directly and not posted, so the scroll bars are updated before this method returns.
    QCoreApplication::sendEvent(this, &request);
}

void KeyboardAvoidingScrollView::adjustForKeyboard(const Notification &notification)
{
    const std::optional<QRectF> endFrame = keyboardEndFrame(notification.userInfo);
    // Without an end frame the current insets stay.
    if (!endFrame)
        return;
    // From the window's coordinates into the view's; the scroll offset cancels out.
    const QWidget *reference = window();
    const QPointF offset = reference == this ? QPointF() : QPointF(mapFrom(reference, QPoint(0, 0)));
    const QRectF keyboard = endFrame->translated(offset);
    // For a view 600 high placed 100 below the window's top and a keyboard starting at 500 in the
    // window, the keyboard's top is 400 here, so the overlap is 600 - 400 + 8 = 208.
    const double overlap = QRectF(rect()).bottom() - keyboard.top() + m_extraKeyboardPadding;

    QMarginsF inset = m_contentInset;
    inset.setBottom(overlap);
    setContentInset(inset);
    m_scrollIndicatorInsets = QMarginsF(0, 0, 0, overlap);
}

void KeyboardAvoidingScrollView::keyboardWillHideWithNotification(const Notification &)
{
    // The bottom inset belongs to the keyboard: showing it overwrites the value and hiding it
    // returns to 0. The other sides are kept.
    QMarginsF inset = m_contentInset;
    inset.setBottom(0);
    setContentInset(inset);
    m_scrollIndicatorInsets = QMarginsF();
}

} // namespace NimbraPro
