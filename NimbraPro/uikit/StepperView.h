#pragma once

#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class ProgressView;
class StackView;
class ViewController;

// The screen that shows a stepper answers its two buttons.
class StepperViewDelegate : public DelegateLifetime
{
public:
    virtual ~StepperViewDelegate() = default;
    virtual void backButtonTapped() = 0;
    virtual void helpButtonTapped() = 0;
};

// Where the verification stands: `step` counts the services that are complete or current
// (each once), `total` all services.
struct StepperPosition
{
    int step = 0;
    int total = 0;
};
StepperPosition stepperPosition(const std::vector<ServiceModelPtr> &services, const ServiceModelPtr &current);
// step ÷ total; 0 for an empty service list.
float stepperProgress(int step, int total);

// The header strip of the service screens: back button, the current service's name, "step n
// of m", a progress bar over all services and a help button. It works out the step from the
// services configuration each time setupUI() runs.
class StepperView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    // Height of the strip below the top safe-area inset.
    static constexpr int contentHeight = 54;

    explicit StepperView(QWidget *parent = nullptr);

    // Makes a stepper across the top of `screen` (its top safe-area inset plus 54 points high,
    // following the screen's width), with `delegate`, set up, in front.
    static StepperView *install(ViewController *screen, StepperViewDelegate *delegate);

    // Styles the strip and fills it for the current service; the step text and progress
    // follow on the next turn of the main queue.
    virtual void setupUI();
    // The service name only.
    virtual void updateServiceTitle();
    // The step text ("step n of m" phrase) and the progress.
    void setStep(int step, int of);

    StepperViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(StepperViewDelegate *delegate) { m_delegate = delegate; }

    // Outlets.
    QPointer<StackView> servicesStackView;
    QPointer<QPushButton> backButton;
    QPointer<ImageView> backImage;
    QPointer<QLabel> serviceLabel;
    QPointer<ProgressView> stepperProgressBar;
    QPointer<QLabel> servicesLabel;
    QPointer<QWidget> backButtonView;
    QPointer<LayoutConstraint> leadingConstraintLabel;
    QPointer<QPushButton> helpButton;

public slots:
    void backAction();
    void infoButtonClickAction();

protected:
    // Builds the strip's content with the outlets connected; the stepper owns it.
    virtual QWidget *loadViewFromNib();
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_contentView;
    QImage m_layoutBackImage;
    WeakDelegate<StepperViewDelegate> m_delegate;
};

} // namespace NimbraPro
