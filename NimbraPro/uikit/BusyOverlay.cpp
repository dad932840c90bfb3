/*
 * Covers a screen with a spinner and swallows input while work runs. begin() and end() count
 * nested waits, and only the outermost pair shows or hides the overlay and moves the focus.
 * offerCancel() adds a button to a running wait; a click and Escape both lead to cancelWait(),
 * which runs the callback but does not end the wait: that still takes end().
 */
#include "BusyOverlay.h"

#include "ActivityIndicatorView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace NimbraPro {

namespace {
constexpr int IndicatorSide = 40;
constexpr int CancelGap = 24;
} // namespace

BusyOverlay::BusyOverlay(QWidget *screen)
    : QWidget(screen)
    , m_indicator(new ActivityIndicatorView(this))
    , m_cancel(new QPushButton(QCoreApplication::translate("Nimbra", "Cancel"), this))
{
    m_cancel->setObjectName(QStringLiteral("busyCancelButton"));
    // The spinner's own plate: light text on the dark square it sits under.
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0, 0, 0, 140);"
                                           " border: 2px solid transparent; border-radius: 10px; padding: 6px 22px; }"
                                           "QPushButton:focus { border-color: white; }"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelWait);
    setObjectName(QStringLiteral("busyOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_indicator->setColor(Qt::white);
    m_indicator->setFixedSize(IndicatorSide, IndicatorSide);
    // A child is not told when its parent is resized, so the overlay watches the screen for it.
    // The screen must not be null.
    screen->installEventFilter(this);
    hide();
}

void BusyOverlay::begin()
{
    // After two begin() calls, one end() leaves the depth at 1 and the overlay up.
    if (m_depth++ > 0)
        return;
    QWidget *focused = QApplication::focusWidget();
    // Focus is remembered only if it lay inside this screen, so end() does not move it to a widget
    // elsewhere.
    m_focusBefore = focused && parentWidget()->isAncestorOf(focused) ? focused : nullptr;
    fitScreen();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    m_indicator->startAnimating();
}

void BusyOverlay::end()
{
    // At depth 0 the first test returns before the decrement, so a surplus end() cannot make the
    // count negative.
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_indicator->stopAnimating();
    // Releases what the callback holds and keeps it from being run after the wait is over.
    m_onCancel = nullptr;
    m_cancel->hide();
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void BusyOverlay::offerCancel(std::function<void()> cancel)
{
    // An offer outside a wait is ignored; a further one during the same wait replaces the
    // callback.
    if (m_depth == 0)
        return;
    m_onCancel = std::move(cancel);
    fitScreen();
    m_cancel->show();
    m_cancel->raise();
    m_cancel->setFocus(Qt::OtherFocusReason);
}

void BusyOverlay::cancelWait()
{
    // The callback is taken out before it runs, so a second click or Escape finds nothing, and the
    // callback may itself call end() or offer a new cancel.
    if (const std::function<void()> cancel = std::exchange(m_onCancel, nullptr)) {
        m_cancel->hide();
        cancel();
    }
}

bool BusyOverlay::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_onCancel && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelWait();
        return true;
    }
    // Key presses stop here before QWidget::event() sees them, so Tab cannot move the focus off
    // the overlay while the overlay itself holds it.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Nothing reaches the screen underneath while its work runs.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool BusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The base filter returns false, so the screen still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitScreen();
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    // 40 + 32 = 72, which leaves 16 pixels of plate on each side of the spinner.
    const int side = IndicatorSide + 32;
    painter.drawRoundedRect(QRect((width() - side) / 2, (height() - side) / 2, side, side), 10, 10);
}

void BusyOverlay::fitScreen()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    m_indicator->move((width() - IndicatorSide) / 2, (height() - IndicatorSide) / 2);
    m_cancel->adjustSize();
    // The 16 is the plate's margin below the spinner. In an overlay 300 high the plate ends at 186
    // and the button starts at 170 + 16 + 24 = 210, a gap of 24.
    m_cancel->move((width() - m_cancel->width()) / 2, (height() + IndicatorSide) / 2 + 16 + CancelGap);
}

} // namespace NimbraPro
