#include "BusyOverlay.h"

#include "ActivityIndicatorView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace NimbraPro {

namespace {
constexpr int IndicatorSide = 40;
}

BusyOverlay::BusyOverlay(QWidget *screen)
    : QWidget(screen)
    , m_indicator(new ActivityIndicatorView(this))
{
    setObjectName(QStringLiteral("busyOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_indicator->setColor(Qt::white);
    m_indicator->setFixedSize(IndicatorSide, IndicatorSide);
    screen->installEventFilter(this);
    hide();
}

void BusyOverlay::begin()
{
    if (m_depth++ > 0)
        return;
    QWidget *focused = QApplication::focusWidget();
    m_focusBefore = focused && parentWidget()->isAncestorOf(focused) ? focused : nullptr;
    fitScreen();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    m_indicator->startAnimating();
}

void BusyOverlay::end()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_indicator->stopAnimating();
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

bool BusyOverlay::event(QEvent *event)
{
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
    const int side = IndicatorSide + 32;
    painter.drawRoundedRect(QRect((width() - side) / 2, (height() - side) / 2, side, side), 10, 10);
}

void BusyOverlay::fitScreen()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    m_indicator->move((width() - IndicatorSide) / 2, (height() - IndicatorSide) / 2);
}

} // namespace NimbraPro
