/*
 * Builds a small toggle from a track, a caption and a knob, and moves it between its two states.
 * Taps and swipes end in setOn() or setOff(), which share applyState() with the silent variant: it
 * records the state, restyles the parts, starts the slide and, unless silent, tells the delegate.
 * The knob's place is kept as a distance from the trailing edge, which knobX() turns into a
 * position for either layout direction. layoutTrack() puts the parts back in place after a resize
 * or a direction change, without disturbing a running slide.
 */
#include "CustomSwitch.h"

#include "NimbraPro/platform/Accessibility.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <cmath>

namespace NimbraPro {

namespace {

QColor paletteColor(const std::optional<QColor> &color, const QColor &fallback)
{
    return color.value_or(fallback);
}

} // namespace

CustomSwitch::CustomSwitch(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    // This call and setupGestures() are virtual but run inside the constructor, so a subclass's
    // overrides of them are not used here.
    QWidget *content = loadViewFromNib();
    content->setParent(this);
    content->setGeometry(rect());
    m_contentView = content;
    setupGestures();
    layoutTrack();
}

CustomSwitch::~CustomSwitch()
{
    // The slide is driven by an animation object held through a shared pointer, so it is stopped
    // here rather than left to run on without its switch.
    stopAnimation(m_slide);
}

QWidget *CustomSwitch::loadViewFromNib()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentView"));

    switchMainView = new NimbraExtendedUIView(content);
    switchMainView->setObjectName(QStringLiteral("switchMainView"));

    NALabel = new QLabel(
        QCoreApplication::translate("Nimbra", "N/A", "the not-applicable switch's caption: about 20 points wide"),
        switchMainView);
    NALabel->setObjectName(QStringLiteral("NALabel"));
    NALabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    circleView = new NimbraExtendedUIView(switchMainView);
    circleView->setObjectName(QStringLiteral("circleView"));

    QPointer<CustomSwitch> self(this);
    trailingCircleView
        = LayoutConstraint::generic(circleView, offTrailing, QStringLiteral("trailingCircleView"), [](double) {
              // The knob follows the constant through the slide animation (or the next layout).
          });
    topSpace = LayoutConstraint::generic(switchMainView, 0, QStringLiteral("topSpace"), [self](double) {
        if (self)
            self->layoutTrack();
    });
    return content;
}

void CustomSwitch::setupGestures()
{
    m_tap = new TapGestureRecognizer(switchMainView, [this](GestureRecognizer &) { changeSwitch(); });
    Accessibility::setRole(switchMainView, QAccessible::CheckBox);
    new SwipeGestureRecognizer(circleView, SwipeGestureRecognizer::Direction::Left,
        [this](GestureRecognizer &) { handleGesture(SwipeGestureRecognizer::Direction::Left); });
    new SwipeGestureRecognizer(circleView, SwipeGestureRecognizer::Direction::Right,
        [this](GestureRecognizer &) { handleGesture(SwipeGestureRecognizer::Direction::Right); });
}

// Goes through the virtual setters, so a subclass that overrides setOn() or setOff() sees taps as
// well as swipes.
void CustomSwitch::changeSwitch()
{
    if (isSwitchTrue)
        setOff();
    else
        setOn();
}

void CustomSwitch::handleGesture(SwipeGestureRecognizer::Direction direction)
{
    if (direction == SwipeGestureRecognizer::Direction::Right)
        setOn();
    else if (direction == SwipeGestureRecognizer::Direction::Left)
        setOff();
}

void CustomSwitch::setOn()
{
    applyState(true, true);
}

void CustomSwitch::setOff()
{
    applyState(false, true);
}

void CustomSwitch::setOffSilently()
{
    applyState(false, false);
}

// The delegate is called last, when isSwitchTrue and the colours are already new; the knob has
// then only started its slide. There is no early return for an unchanged state, which is what lets
// the first setOffSilently() style a switch that is already off.
void CustomSwitch::applyState(bool on, bool notify)
{
    isSwitchTrue = on;
    Accessibility::setChecked(switchMainView, on);
    // Colours are looked up at each state change, so a palette changed later shows only after the
    // next state operation.
    const QColor theme = paletteColor(themeColor, QColor(0x53, 0x9F, 0xF9));
    const QColor white = paletteColor(plainWhiteColor, Qt::white);
    if (switchMainView)
        switchMainView->setBackgroundColor(on ? theme : paletteColor(themeLightColor, QColor(0xF1, 0xF6, 0xFB)));

    if (NALabel) {
        // Absolute sides: the text sits away from the knob.
        const bool rightToLeft = isRightToLeftLanguageSelected();
        const Qt::Alignment side
            = on ? (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) : (rightToLeft ? Qt::AlignLeft : Qt::AlignRight);
        // AlignAbsolute stops Qt from mirroring the side again in a right-to-left layout; `side`
        // has already been swapped for that.
        NALabel->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
        QPalette colours = NALabel->palette();
        colours.setColor(QPalette::WindowText, on ? white : theme);
        NALabel->setPalette(colours);
        NALabel->setFont(bundleFont(on ? QStringLiteral("Exo-Medium") : QStringLiteral("Exo-Regular"), 9));
    }

    if (trailingCircleView && circleView) {
        // Read before the old slide is stopped, so a toggle in mid-slide carries on from where the
        // knob is instead of jumping to an end.
        const double from = circleView->x();
        trailingCircleView->setConstant(on ? onTrailing : offTrailing);
        // Reads the constant set just above, so it has to follow setConstant().
        placeLabel();
        const double to = knobX(trailingCircleView->constant());
        // Two slides running at once would both move the knob, so the earlier one ends first.
        stopAnimation(m_slide);
        QPointer<CustomSwitch> self(this);
        m_slide = ViewAnimation::animate(slideDuration, 0, {}, this, [self, from, to](double progress) {
            if (self && self->circleView)
                self->circleView->move(int(std::lround(interpolate(from, to, progress))), self->circleView->y());
        });
    }

    if (switchMainView) {
        ViewLayer *track = switchMainView->layer();
        track->setCornerRadius(switchMainView->height() / 2.0);
        track->setBorderWidth(on ? 1 : 0.6);
        track->setBorderColor(theme);
    }
    if (circleView) {
        circleView->layer()->setCornerRadius(circleView->height() / 2.0);
        circleView->setBackgroundColor(on ? white : theme);
    }

    if (notify && delegate)
        delegate->switchToggled(isSwitchTrue, witchTag);
}

// Left to right, on gives 48 - 2 - 20 = 26 and off gives 48 - 26 - 20 = 2. Right to left, the
// trailing distance is itself the x position, so the two places swap: 2 for on, 26 for off.
double CustomSwitch::knobX(double trailing) const
{
    if (!switchMainView)
        return 0;
    // In a right-to-left layout the trailing edge is the left one.
    if (switchMainView->layoutDirection() == Qt::RightToLeft)
        return trailing;
    return switchMainView->width() - trailing - knobSize;
}

void CustomSwitch::layoutTrack()
{
    // m_contentView is set only after loadViewFromNib() returns, so a layout requested before that
    // does nothing.
    if (!m_contentView || !switchMainView)
        return;
    m_contentView->setGeometry(rect());
    const int top = topSpace ? int(std::lround(topSpace->constant())) : 0;
    switchMainView->setGeometry(0, top, trackWidth, trackHeight);
    placeLabel();
    if (circleView && trailingCircleView) {
        // A running slide keeps its current x here, and its steps keep the y set here, so a resize
        // in mid-slide neither jumps the knob nor loses the vertical position.
        const bool sliding = m_slide && m_slide->isRunning();
        const int x = sliding ? circleView->x() : int(std::lround(knobX(trailingCircleView->constant())));
        circleView->setGeometry(x, (trackHeight - knobSize) / 2, knobSize, knobSize);
    }
}

void CustomSwitch::placeLabel()
{
    if (!NALabel)
        return;
    // The text takes the part of the track beside the knob's end position, away from it.
    const bool knobOnRight = (trailingCircleView ? trailingCircleView->constant() : offTrailing) < trackWidth / 2.0;
    const bool rightToLeft = switchMainView && switchMainView->layoutDirection() == Qt::RightToLeft;
    // This leaves 48 - 20 - 2 - 1 - 3 = 22 for the text. Left to right and on, the text spans 3 to
    // 25 and the knob starts at 26; when off, the knob ends at 22 and the text spans 23 to 45.
    // `knobOnRight` assumes left to right, and the comparison with `rightToLeft` flips it.
    const int free = trackWidth - knobSize - 2 - 1 - labelEdge;
    const bool textOnLeft = knobOnRight != rightToLeft;
    NALabel->setGeometry(textOnLeft ? labelEdge : trackWidth - labelEdge - free, 0, free, trackHeight);
}

QSize CustomSwitch::sizeHint() const
{
    const int top = topSpace ? int(std::lround(topSpace->constant())) : 0;
    return { trackWidth, trackHeight + top };
}

void CustomSwitch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The knob's trailing edge changes sides with the layout direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutTrack();
}

void CustomSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTrack();
}

} // namespace NimbraPro
