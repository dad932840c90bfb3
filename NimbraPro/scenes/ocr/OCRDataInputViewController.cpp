/*
 * Drives the OCR form from the view model's outputs: handleOutput turns each one into a render
 * step on this single screen, which is reused when another background, AML or KYB service follows.
 * Rendering is split in time: rows are hidden at once, then filled 0.1 s later from the main
 * queue, with touches blocked while a screen loads or changes service. The outlets start null, so
 * buildViews has to run before any of these steps.
 */
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>

namespace NimbraPro {

namespace {

// How long touches stay blocked after the screen loads or re-renders for the next service.
constexpr double InteractionBlockSeconds = 1.5;
// Between hiding the rows and filling them, and between a service's look and its heading.
constexpr double RenderDelaySeconds = 0.1;

} // namespace

OCRDataInputViewController::OCRDataInputViewController(
    std::unique_ptr<OCRDataInputViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    // Set before installFrame, which is given this name.
    setObjectName(QStringLiteral("OCRDataInputViewController"));
    addressPlaceholderText = phraseText(QStringLiteral("644"));

    ServiceScreenFrame::Hooks hooks;
    hooks.backSwipe = false; // this screen has no swipe back
    // The result tells the frame whether this screen did the going back itself.
    hooks.goBack = [this] { return goBackToKYBCountry(); };
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this); };
    installFrame(objectName(), std::move(hooks));
}

OCRDataInputViewController::~OCRDataInputViewController() = default;

// The order matters: views are built before anything styles or fills them, and outputs are bound
// before the view model starts. The 0.7 s wait for the date pickers leaves room for the fill,
// which showFieldsData queues with a 0.1 s delay.
void OCRDataInputViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    blockInteractionBriefly();
    m_frame->viewDidLoad();
    setupUI();
    if (m_viewModel->isCreditDebitDoc())
        setupCardExpiryPicker();
    // The pickers take their start dates from what the fill wrote.
    MainQueue::asyncAfter(0.7, this, [this] { setupDatePickers(); });
    // Bound before start(), so that an output sent while starting already reaches the screen.
    bindSceneOutput(*m_viewModel, this,
        [](OCRDataInputViewController &screen, OCRDataInputOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

// The setScreenFor outputs move the screen on to another service: button, touches, stepper and
// rows. The updateView outputs change only switches, headings and, for AML and KYB, row
// visibility; they do not fill the rows.
void OCRDataInputViewController::handleOutput(OCRDataInputOutput output)
{
    switch (output) {
    case OCRDataInputOutput::setFieldsData:
        showFieldsData();
        break;
    case OCRDataInputOutput::setScreenForBackground:
        setScreenForBackground();
        break;
    case OCRDataInputOutput::updateViewBackgroundCheck:
        showBackgroundCheckView();
        break;
    case OCRDataInputOutput::setScreenForAMLBusiness:
        setScreenForAMLBusiness();
        break;
    case OCRDataInputOutput::setScreenForKYB:
        setScreenForKYB();
        break;
    case OCRDataInputOutput::updateViewAMLBusiness:
        showAMLBusinessView();
        break;
    case OCRDataInputOutput::updateViewKYB:
        showKYBView();
        break;
    case OCRDataInputOutput::setNormalHeading:
        setNormalHeading();
        break;
    case OCRDataInputOutput::countryPicked:
        showPickedNationality();
        break;
    case OCRDataInputOutput::failed:
        handleFailure(false);
        break;
    case OCRDataInputOutput::failedUnreadable:
        handleFailure(true);
        break;
    }
}

// Starts from all rows hidden, so none stays visible from the previous service unless the fill
// shows it again.
void OCRDataInputViewController::showFieldsData()
{
    hideAllFieldViews();
    MainQueue::asyncAfter(RenderDelaySeconds, this, [this] { fillFields(); });
}

void OCRDataInputViewController::hideAllFieldViews()
{
    for (QWidget *row : { fullNameUiView, firstNameView, lastNameView, middleNameView, dobView, issueDateView,
             expiryDateView, idNumberView, genderView, addressView, nationalityView, businessNameView,
             incorporationDateView, companyNameView, companyRegistrationNoView })
        row->hide();
}

void OCRDataInputViewController::setHeading(const QString &phraseId)
{
    headingLabel->setText(phraseText(phraseId));
}

void OCRDataInputViewController::setNormalHeading()
{
    setHeading(QStringLiteral("3757"));
    subHeadingLabel->setText(m_viewModel->subHeadingText());
    // An empty sub-heading is hidden so that it takes no space in the layout.
    subHeadingLabel->setVisible(!subHeadingLabel->text().isEmpty());
}

// Unlike the AML and KYB variants, this one leaves the rows alone. The heading is written 0.1 s
// later, so it replaces one that setNormalHeading sets in the meantime.
void OCRDataInputViewController::showBackgroundCheckView()
{
    hideNASwitches();
    MainQueue::asyncAfter(RenderDelaySeconds, this, [this] { setHeading(QStringLiteral("276")); });
    subHeadingLabel->hide();
}

void OCRDataInputViewController::showAMLBusinessView()
{
    hideNASwitches();
    hideAllFieldViews();
    MainQueue::asyncAfter(RenderDelaySeconds, this, [this] { setHeading(QStringLiteral("3432")); });
    subHeadingLabel->hide();
}

void OCRDataInputViewController::showKYBView()
{
    hideNASwitches();
    hideAllFieldViews();
    MainQueue::asyncAfter(RenderDelaySeconds, this, [this] { setHeading(QStringLiteral("3321")); });
    subHeadingLabel->hide();
}

void OCRDataInputViewController::setScreenForBackground()
{
    hideNextButtonLoading();
    // These fields may have been disabled for the previous service, and here they become editable
    // again. The cast gives the braced list a single element type, as dobTxt is an OCRDateField.
    for (TextField *field : { firstNameTxt, lastNameTxt, static_cast<TextField *>(dobTxt), middleNameTxt, fullNameTxt })
        field->setEnabled(true);
    blockInteractionBriefly();
    showFieldsData();
    updateStep();
    showBackgroundCheckView();
}

void OCRDataInputViewController::setScreenForAMLBusiness()
{
    hideNextButtonLoading();
    // The picker pointer starts null, hence the check. The limit is worked out afresh from today's
    // date: on 10 March the latest choice is 9 March.
    if (incorporationDatePicker)
        incorporationDatePicker->datePicker()->setMaximumDate(QDate::currentDate().addDays(-1));
    blockInteractionBriefly();
    updateStep();
    showAMLBusinessView();
    // Comes after showAMLBusinessView, which hides the rows without filling them; this call queues
    // the fill.
    showFieldsData();
}

void OCRDataInputViewController::setScreenForKYB()
{
    hideNextButtonLoading();
    blockInteractionBriefly();
    updateStep();
    showKYBView();
    showFieldsData();
}

// Reads the shared service list, so currentService has to be the new service before the output
// arrives. A frame without a stepper is left as it is.
void OCRDataInputViewController::updateStep()
{
    StepperView *stepper = m_frame->stepper();
    if (!stepper)
        return;
    const ServicesConfiguration &configuration = ServicesConfiguration::shared();
    const StepperPosition position = stepperPosition(configuration.allServices, configuration.currentService);
    stepper->setStep(position.step, position.total);
    stepper->updateServiceTitle();
}

// The block ends by timer, not when rendering reports completion. Its 1.5 s outlast both the 0.1 s
// fill and the 0.7 s picker setup that begin at about the same time.
void OCRDataInputViewController::blockInteractionBriefly()
{
    NimbraPro::setUserInteractionEnabled(this, false);
    MainQueue::asyncAfter(InteractionBlockSeconds, this, [this] { NimbraPro::setUserInteractionEnabled(this, true); });
}

// The touches blocked here are not released by hideNextButtonLoading. They come back through
// handleFailure, or through the timer of blockInteractionBriefly when the next service is shown.
void OCRDataInputViewController::showNextButtonLoading()
{
    MainQueue::async(this, [this] {
        nextBtn->showLoading();
        NimbraPro::setUserInteractionEnabled(this, false);
    });
}

void OCRDataInputViewController::hideNextButtonLoading()
{
    nextBtn->hideLoading();
}

// Unblocks the form at once so the user can try again. Only failedUnreadable asks for the alert; a
// plain failure just stops the loading state.
void OCRDataInputViewController::handleFailure(bool showAlert)
{
    nextBtn->hideLoading();
    NimbraPro::setUserInteractionEnabled(this, true);
    if (showAlert)
        showSomethingWentWrongAlert(this);
}

// Back to the KYB country choice when the form was opened from it.
bool OCRDataInputViewController::goBackToKYBCountry()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return false;
    const QList<ViewController *> stack = navigation->viewControllers();
    // The controller looked at is third from the top, so fewer than three would give a negative
    // index; with exactly three it is index 0. Each false return leaves the stack untouched.
    if (stack.size() < 3)
        return false;
    ViewController *secondPrevious = stack.at(stack.size() - 3);
    if (!secondPrevious || secondPrevious->objectName() != QLatin1String("KYBCountryViewController"))
        return false;
    navigation->popViewController(true);
    return true;
}

void OCRDataInputViewController::nextBtnPressed()
{
    if (validateFields())
        collectFieldValues();
}

void OCRDataInputViewController::genderDropdownBtnPressed()
{
    genderDropdown->show();
}

void OCRDataInputViewController::nationalityDropdownBtnPressed()
{
    m_viewModel->openNationalityPicker();
}

void OCRDataInputViewController::chooseGender(int index)
{
    // With three items the valid indexes are 0 to 2; anything else, such as -1 for no choice,
    // changes nothing.
    if (index < 0 || index >= int(std::size(genderItems)))
        return;
    genderTxt->setText(fixedText(genderItems[index]));
    // Runs the live check on the picked value, as for typed text.
    textFieldDidChange(genderTxt);
}

void OCRDataInputViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // A status that has already been routed is dropped, so a repeated delivery does not navigate
    // twice. The routes are set just before routing, with the navigation controller of that
    // moment.
    if (m_statusRouting.hasRouted(status))
        return;
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
