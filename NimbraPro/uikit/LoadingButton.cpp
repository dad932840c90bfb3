/*
 * Draws the button by hand from stored layer values and switches between its normal, loading and
 * disabled looks. The first layout builds the gradient and sets corner, shadow and border on the
 * view layer; later layouts refresh the title colour and the gradient's frame. The state methods
 * change these values on the main thread, and paintEvent turns them into pixels: gradient,
 * overlay, border, then title. Showing acts at once when called on the main thread while hiding is
 * queued, so a hide followed by a show in the same turn ends hidden.
 */
#include "LoadingButton.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "ViewHelpers.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace NimbraPro {

namespace {

QColor titleColor()
{
    return primaryButtonTextColor.value_or(QColor(Qt::white));
}

} // namespace

LoadingButton::LoadingButton(QWidget *parent)
    : LayerBacked<QPushButton>(parent)
{
    setFlat(true);
    // The kit's button title; the activity indicator is placed after a title in this font.
    setFont(bundleFont(QStringLiteral("Exo-Regular"), 18));
}

LoadingButton::~LoadingButton() = default;

LoadingButton::GradientLayer &LoadingButton::gradientLayer()
{
    // The colours, corner radius, shadow and border are set up once, when the gradient is first
    // made. Later calls return the stored gradient, so changes to the configured values after that
    // do not reach this button.
    if (m_gradientLayer)
        return *m_gradientLayer;
    GradientLayer gradient;
    gradient.frame = QRectF(rect());
    // A flat colour drawn through a gradient, top to bottom.
    const QColor colour = primaryButtonBackgroundColor.value_or(QColor());
    // Without a configured background the colour list stays empty, and paintEvent then skips the
    // gradient fill.
    if (colour.isValid())
        gradient.colors = { colour, colour };
    gradient.startPoint = QPointF(0.5, 0.0);
    gradient.endPoint = QPointF(0.5, 1.0);
    m_gradientLayer = gradient;

    NimbraPro::setCornerRadius(this, m_eddService ? 20 : appCornerRadius);
    ViewLayer *buttonLayer = layer();
    buttonLayer->setShadowColor(QColor::fromRgbF(0.7176471f, 0.7176471f, 0.7176471f, 0.3966005f));
    buttonLayer->setShadowOffset(QPointF(0, 4));
    buttonLayer->setShadowOpacity(1.0);
    buttonLayer->setShadowRadius(10);
    buttonLayer->setBorderWidth(1);
    buttonLayer->setBorderColor(configuredPrimaryButtonBorderColor.value_or(QColor(Qt::transparent)));
    return *m_gradientLayer;
}

void LoadingButton::layoutSubviews()
{
    // Recording the size first lets layoutIfNeeded() skip the work until the size differs again.
    m_laidOutSize = size();
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, titleColor());
    setPalette(colours);
    // The first call here also builds the gradient and sets the layer's border and shadow; after
    // that just the frame changes.
    gradientLayer().frame = QRectF(rect());
    update();
}

void LoadingButton::layoutIfNeeded()
{
    // A hidden widget gets its resize event only when shown.
    if (!m_laidOutSize || *m_laidOutSize != size())
        layoutSubviews();
}

void LoadingButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    layoutSubviews();
}

ActivityIndicatorView *LoadingButton::makeActivityIndicator()
{
    layoutIfNeeded();
    const QFontMetricsF metrics(bundleFont(QStringLiteral("Exo-Regular"), 18));
    // Half the title's width plus a gap of 3 leads from the button's centre to just past the
    // centred title. In a 200 by 50 button with a title 80 wide, the offset is 43, so the 20 by 20
    // indicator sits at x 143, y 15, centred vertically.
    const double offset = metrics.horizontalAdvance(text()) / 2 + 3;
    const QRectF bounds(rect());
    auto *indicator = new ActivityIndicatorView(this);
    indicator->setGeometry(
        int(std::lround(bounds.center().x() + offset)), int(std::lround(bounds.center().y() - 10)), 20, 20);
    indicator->setHidesWhenStopped(true);
    indicator->setColor(titleColor());
    // removeActivityIndicators() finds the indicator by this tag.
    indicator->setTag(activityIndicatorTag);
    return indicator;
}

void LoadingButton::removeActivityIndicators()
{
    // The list is a separate copy of the child pointers, so deleting a child inside the loop does
    // not disturb the iteration.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (viewTag(child) == activityIndicatorTag)
            delete child;
    }
}

void LoadingButton::showLoading()
{
    if (!MainQueue::isMainThread()) {
        // Widgets live on the main thread.
        MainQueue::async(this, [this] { showLoading(); });
        return;
    }
    setEnabled(false);
    // Repeated calls replace the old indicator instead of stacking a second one. Deleting it also
    // clears the QPointer, which is then set to the new one.
    removeActivityIndicators();
    m_activityIndicator = makeActivityIndicator();
    m_activityIndicator->startAnimating();
}

void LoadingButton::hideLoading()
{
    MainQueue::async(this, [this] {
        setEnabled(true);
        // Null when showLoading() was never called or the indicator has been removed since; the
        // button is enabled all the same.
        if (m_activityIndicator)
            m_activityIndicator->stopAnimating();
    });
}

void LoadingButton::disableButton()
{
    MainQueue::async(this, [this] {
        // This must come before the border is cleared: the first layout sets the border width to 1
        // and would bring it back if it ran later.
        layoutIfNeeded();
        setEnabled(false);
        m_disableLayer.frame = QRectF(rect());
        m_disableLayer.cornerRadius = 10;
        QColor overlay = plainWhiteColor.value_or(QColor(Qt::white));
        overlay.setAlphaF(0.4f);
        m_disableLayer.backgroundColor = overlay;
        m_disableLayer.installed = true;
        layer()->setBorderWidth(0);
        update();
    });
}

void LoadingButton::enableButton()
{
    MainQueue::async(this, [this] {
        layoutIfNeeded();
        setEnabled(true);
        m_disableLayer.installed = false;
        layer()->setBorderWidth(1);
        update();
    });
}

void LoadingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewLayer *buttonLayer = layer();

    if (m_gradientLayer && !m_gradientLayer->colors.isEmpty()) {
        const QRectF frame = m_gradientLayer->frame;
        // Unit points are scaled to the frame: for 200 by 50, (0.5, 0) and (0.5, 1) become (100,
        // 0) and (100, 50).
        QLinearGradient gradient(frame.left() + m_gradientLayer->startPoint.x() * frame.width(),
            frame.top() + m_gradientLayer->startPoint.y() * frame.height(),
            frame.left() + m_gradientLayer->endPoint.x() * frame.width(),
            frame.top() + m_gradientLayer->endPoint.y() * frame.height());
        const qsizetype stops = m_gradientLayer->colors.size();
        // Stops are spread evenly from 0 to 1, so two colours land at 0 and 1. A single colour
        // goes to 0, which avoids dividing by zero.
        for (qsizetype i = 0; i < stops; ++i)
            gradient.setColorAt(stops == 1 ? 0.0 : double(i) / double(stops - 1), m_gradientLayer->colors.at(i));
        painter.fillPath(roundedRectPath(frame, buttonLayer->cornerRadius()), gradient);
    }
    if (m_disableLayer.installed)
        painter.fillPath(
            roundedRectPath(m_disableLayer.frame, m_disableLayer.cornerRadius), m_disableLayer.backgroundColor);

    // The border lies over the gradient and the overlay, inside the bounds.
    if (buttonLayer->borderWidth() > 0 && buttonLayer->borderColor().alpha() > 0) {
        // A pen is centred on its path, so the path moves in by half the border width to keep the
        // stroke inside the bounds. A border of 1 with radius 20 gives an inset of 0.5 and a
        // radius of 19.5; the radius is held at 0 or above.
        const double half = buttonLayer->borderWidth() / 2;
        QPen pen(buttonLayer->borderColor(), buttonLayer->borderWidth());
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRectPath(
            QRectF(rect()).adjusted(half, half, -half, -half), std::max(0.0, buttonLayer->cornerRadius() - half)));
    }

    // The title goes last so that the overlay does not cover it; its colour is the one
    // layoutSubviews() put in the palette.
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace NimbraPro
