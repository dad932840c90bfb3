/*
 * Builds the header strip of a service screen and keeps it filled for the current service.
 * install() creates the view, whose constructor builds the controls, then sets the delegate and
 * runs setupUI(), which reads the services configuration, styles the controls and queues the step
 * text and progress. Button clicks run the other way, through the two action slots to the
 * delegate. The top safe-area inset is part of the view's height, and resizeEvent() turns it back
 * into empty space above the controls.
 */
#include "StepperView.h"

#include "ControlNames.h"
#include "ProgressView.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/uikit/KitImages.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <cmath>

namespace NimbraPro {

namespace {

constexpr int backButtonSize = 28;
constexpr int horizontalMargin = 16;

// Qt swaps left and right alignment in a right-to-left layout unless AlignAbsolute is set. Callers
// here pick the side from the selected language themselves, so without the flag the side could be
// swapped twice.
Qt::Alignment absolute(Qt::Alignment side)
{
    return side | Qt::AlignVCenter | Qt::AlignAbsolute;
}

// Keeps a stepper as wide as the screen it heads.
class WidthFollower : public QObject
{
public:
    // Being a child of the stepper, the filter is deleted with it, and Qt then drops it from the
    // screen.
    WidthFollower(QWidget *screen, QWidget *stepper)
        : QObject(stepper)
        , m_stepper(stepper)
    {
        screen->installEventFilter(this);
    }

protected:
    // Only the width follows the screen; the height stays as it was set. The event is passed on,
    // so the screen still handles its own resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_stepper)
            m_stepper->resize(static_cast<QWidget *>(watched)->width(), m_stepper->height());
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_stepper;
};

} // namespace

// With four services, two complete and a third one current, this gives step 3 of 4. If the current
// service is already complete it still counts once, because both tests share one condition. A null
// entry adds to the total but never to the step.
StepperPosition stepperPosition(const std::vector<ServiceModelPtr> &services, const ServiceModelPtr &current)
{
    StepperPosition position;
    position.total = int(services.size());
    for (const ServiceModelPtr &service : services) {
        if (!service)
            continue;
        if (service->isVerificationComplete || (current && service->key == current->key))
            ++position.step;
    }
    return position;
}

float stepperProgress(int step, int total)
{
    // An empty service list shows no progress rather than a quotient that is not a number.
    if (total <= 0)
        return 0.0f;
    // Step 3 of 4 gives 0.75. Nothing is clamped here; stepperPosition() never returns a step
    // above its total.
    return float(step) / float(total);
}

StepperView::StepperView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setObjectName(QStringLiteral("viewStepper"));
    // A virtual call from a constructor runs this class's own version, so a subclass's override is
    // not reached here.
    m_contentView = loadViewFromNib();
    m_contentView->setParent(this);
    m_contentView->setGeometry(rect());
    m_contentView->show();
}

// Returns null without a screen; otherwise the screen owns the stepper as its parent. The inset is
// read once, so call this when the safe area is known: an inset of 44 gives a height of 98, and
// later inset changes are not picked up.
StepperView *StepperView::install(ViewController *screen, StepperViewDelegate *delegate)
{
    if (!screen)
        return nullptr;
    auto *stepper = new StepperView(screen);
    stepper->setGeometry(0, 0, screen->width(), screen->safeAreaInsets().top() + contentHeight);
    new WidthFollower(screen, stepper);
    // Set before the strip is shown, so that the first tap already has a receiver.
    stepper->setDelegate(delegate);
    stepper->setupUI();
    stepper->raise();
    stepper->show();
    return stepper;
}

// The returned widget has no parent yet; the constructor gives it one, and with it an owner.
QWidget *StepperView::loadViewFromNib()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("stepperContentView"));

    backButtonView = new QWidget(content);
    backButtonView->setObjectName(QStringLiteral("backButtonView"));
    backButtonView->setFixedSize(backButtonSize, backButtonSize);
    // Kept unrotated as a member, because setupUI() starts from it on each run.
    m_layoutBackImage = kitImage(QStringLiteral("backChevron"));
    backImage = new ImageView(m_layoutBackImage, backButtonView);
    backImage->setObjectName(QStringLiteral("backImage"));
    backImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    backImage->setGeometry(2, 2, backButtonSize - 4, backButtonSize - 4);
    // Created after the image, so it lies on top and takes clicks over the whole 28-point square,
    // not just the 24-point arrow.
    backButton = new QPushButton(backButtonView);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setFlat(true);
    backButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    backButton->setGeometry(0, 0, backButtonSize, backButtonSize);
    backButton->setCursor(Qt::PointingHandCursor);
    connect(backButton, &QPushButton::clicked, this, &StepperView::backAction);
    backButton->setAccessibleName(ControlNames::back());

    serviceLabel = new QLabel(content);
    serviceLabel->setObjectName(QStringLiteral("serviceLabel"));
    // The label takes the spare width, which pushes the help button to the far end.
    serviceLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    serviceLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));

    helpButton = new QPushButton(content);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setFlat(true);
    helpButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 2px; }"));
    helpButton->setCursor(Qt::PointingHandCursor);
    connect(helpButton, &QPushButton::clicked, this, &StepperView::infoButtonClickAction);

    servicesStackView = new StackView(StackView::Axis::Horizontal, content);
    servicesStackView->setObjectName(QStringLiteral("servicesStackView"));
    servicesStackView->setSpacing(8);
    servicesStackView->setAlignment(StackView::Alignment::Center);
    servicesStackView->addArrangedSubview(backButtonView);
    servicesStackView->addArrangedSubview(serviceLabel);
    servicesStackView->addArrangedSubview(helpButton);

    // An empty spacer of 28 + 8 = 36 points, the back button plus the stack's spacing, so the
    // progress bar starts in line with the service name. Change the three values together.
    auto *leadingSpace = new QWidget(content);
    leadingSpace->setObjectName(QStringLiteral("stepperLeadingSpace"));
    leadingConstraintLabel
        = LayoutConstraint::width(leadingSpace, backButtonSize + 8, QStringLiteral("leadingConstraintlabel"));
    leadingConstraintLabel->setParent(this);

    stepperProgressBar = new ProgressView(content);
    stepperProgressBar->setObjectName(QStringLiteral("stepperProgressBar"));

    servicesLabel = new QLabel(content);
    servicesLabel->setObjectName(QStringLiteral("servicesLabel"));
    servicesLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    servicesLabel->setAlignment(absolute(Qt::AlignRight));

    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(10);
    progressRow->addWidget(leadingSpace);
    progressRow->addWidget(stepperProgressBar, 1, Qt::AlignVCenter);
    progressRow->addWidget(servicesLabel);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(horizontalMargin, 0, horizontalMargin, 6);
    column->setSpacing(4);
    column->addWidget(servicesStackView);
    column->addLayout(progressRow);
    return content;
}

// The first check covers a resize that arrives before the constructor has stored the content view.
void StepperView::resizeEvent(QResizeEvent *event)
{
    LayerBacked<QWidget>::resizeEvent(event);
    if (!m_contentView)
        return;
    m_contentView->setGeometry(rect());
    // The strip sits below the top safe-area inset that the stepper's height includes.
    if (QLayout *layout = m_contentView->layout()) {
        QMargins margins = layout->contentsMargins();
        // A height of 98 leaves a top margin of 98 - 54 = 44, the inset. A view shorter than the
        // strip gets 0 instead of a negative margin.
        margins.setTop(std::max(0, height() - contentHeight));
        layout->setContentsMargins(margins);
    }
}

// Can run again after the language, colours or current service change; it sets the existing
// controls afresh and creates none.
void StepperView::setupUI()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    const StepperPosition position = stepperPosition(configuration.allServices, configuration.currentService);
    // The position is captured by value, so the text shows the step as it stood at this call, even
    // if the configuration changes before the queue runs.
    MainQueue::async(this, [this, position] { setStep(position.step, position.total); });

    setBackgroundColor(headerBackgroundColor.value_or(QColor()));

    if (themeColor) {
        QPalette palette = helpButton->palette();
        // The disabled group is left out, so a disabled help button keeps its own text colour.
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
            palette.setColor(group, QPalette::ButtonText, *themeColor);
        helpButton->setPalette(palette);
    }
    helpButton->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    helpButton->setText(phraseText(QStringLiteral("3680")));

    QImage arrow = m_layoutBackImage;
    if (iconColor) {
        arrow = backChevronImage.value_or(QImage());
        backImage->setTemplate(true);
        backImage->setTintColor(*iconColor);
    }
    stepperProgressBar->setProgressTintColor(themeColor.value_or(QColor(0, 122, 255)));

    // Right-to-left: the arrow is turned by half a circle to point right.
    const bool rightToLeft = isRightToLeftLanguageSelected();
    // The turn is applied to a fresh copy of the arrow, so repeated calls do not add up and a
    // switch back to a left-to-right language restores it.
    backImage->setImage(rightToLeft ? arrow.transformed(QTransform().rotate(180)) : arrow);
    // Records the turn in radians; the pixels set above are already turned.
    backImage->setProperty("rotation", rightToLeft ? M_PI : 0.0);
    updateServiceTitle();
}

// Works without setupUI(), for when just the service changes. With no heading colour configured,
// the label keeps the palette it has.
void StepperView::updateServiceTitle()
{
    QPalette palette = serviceLabel->palette();
    if (primaryHeadingColor)
        palette.setColor(QPalette::WindowText, *primaryHeadingColor);
    serviceLabel->setPalette(palette);
    serviceLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    serviceLabel->setAlignment(absolute(isRightToLeftLanguageSelected() ? Qt::AlignRight : Qt::AlignLeft));

    const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
    // With no current service the lookup still runs, with an empty key.
    const QString phraseKey = serviceScreenIdForKey(current ? current->key : QString());
    QString text = phraseText(phraseKey);
    if (phraseKey == QLatin1String("3281")) // the KYB service's name is shown in capitals
        text = text.toUpper();
    serviceLabel->setText(text);
}

// Safe to repeat: text, side, colour and progress are all set from the arguments and the current
// settings. The count is aligned to the side opposite the service name, in both reading
// directions.
void StepperView::setStep(int step, int of)
{
    servicesLabel->setText(
        PhraseManager::shared().phrase(QStringLiteral("3406"), QString::number(step), QString::number(of), QString()));
    servicesLabel->setAlignment(absolute(isRightToLeftLanguageSelected() ? Qt::AlignLeft : Qt::AlignRight));
    QColor color = secondaryHeadingColor.value_or(QColor(Qt::black));
    // Replaces the configured colour's own alpha, so the count is half transparent whichever
    // colour is used.
    color.setAlphaF(0.5f);
    QPalette palette = servicesLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    servicesLabel->setPalette(palette);
    stepperProgressBar->setProgress(stepperProgress(step, of));
}

// With no delegate set, the tap does nothing.
void StepperView::backAction()
{
    if (StepperViewDelegate *target = m_delegate.get())
        target->backButtonTapped();
}

void StepperView::infoButtonClickAction()
{
    if (StepperViewDelegate *target = m_delegate.get())
        target->helpButtonTapped();
}

} // namespace NimbraPro
