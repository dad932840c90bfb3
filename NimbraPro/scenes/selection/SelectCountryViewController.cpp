/*
 * Shows the country list and joins three parts: the inherited picker views, the view model with
 * the countries and the choice, and the service screen frame. User input goes to the view model,
 * and its outputs come back through handle. The same class serves as a step of the flow or as a
 * picker, and isPicker decides between them for loading, closing and status handling. A picker
 * borrows the status role while it is on screen and passes statuses to the screen below.
 */
#include "SelectCountryViewController.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

namespace NimbraPro {

SelectCountryViewController::SelectCountryViewController(
    std::unique_ptr<SelectCountryViewModelImpl> viewModel, QWidget *parent)
    : CountryPickerViewController(parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QLatin1String(ScreenId));

    ServiceScreenFrame::Hooks hooks;
    hooks.backSwipe = false; // this screen has no swipe back
    // Consent is presented on the kit's stack, also for a picker presented over it.
    hooks.presentConsentIfDue = [this] {
        return UserConsentTakingBuilder::presentIfDue(this->viewModel->router->navigationController, this) != nullptr;
    };
    hooks.buildLanguageScene
        = [this] { return SelectLanguageScreenBuilder::build(this->viewModel->router->navigationController, this); };
    // The language delegate is optional; without one the choice is not passed any further.
    hooks.passLanguageOn = [this](const LanguageModelPtr &language) {
        if (LanguageSelectionDelegate *next = this->viewModel->delegateLanguage())
            next->languageSelected(language);
    };
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    // A picker gives the frame no delegate, because it takes over the status role itself in
    // viewWillAppear and gives it back when it leaves.
    hooks.statusDelegate = [this]() -> VerificationStatusDelegate * {
        return isPicker() ? nullptr : static_cast<VerificationStatusDelegate *>(this);
    };
    m_frame = new ServiceScreenFrame(this, QLatin1String(ScreenId), std::move(hooks));
}

SelectCountryViewController::~SelectCountryViewController() = default;

bool SelectCountryViewController::isPicker() const
{
    return viewModel->mode() == SelectCountryViewModelImpl::Mode::picker;
}

void SelectCountryViewController::viewDidLoad()
{
    CountryPickerViewController::viewDidLoad();
    currentViewController = this;
    const bool nationality = viewModel->isForNationality();
    buildPickerViews(capitalisedFirst(phraseText(nationality ? QStringLiteral("3374") : QStringLiteral("1038"))),
        { phraseText(nationality ? QStringLiteral("3795") : QStringLiteral("2410")), dividerColour(), SearchFieldTag,
            QStringLiteral("countryScreenSearchField") });
    // Bound before the view model's first calls, so that outputs emitted during them reach handle.
    bindSceneOutput(*viewModel, this,
        [](SelectCountryViewController &screen, const SelectCountryOutputValue &output) { screen.handle(output); });
    viewModel->prepareScreen();
    viewModel->loadCountries();
    // Only a step of the flow runs the frame's load; a picker skips it, yet still uses the frame
    // for appearance, consent and language.
    if (!isPicker())
        m_frame->viewDidLoad();
    // Once shown, the screen asks for consent like every service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void SelectCountryViewController::handle(const SelectCountryOutputValue &output)
{
    if (const auto *back = std::get_if<SelectCountryOutput::IsShowBackView>(&output)) {
        updateBackView(back->value);
    } else if (const auto *position = std::get_if<SelectCountryOutput::PoweredByPosition>(&output)) {
        addFooter(position->value);
    } else if (std::holds_alternative<SelectCountryOutput::ReloadData>(output)) {
        reloadTableOnMain();
    } else if (std::holds_alternative<SelectCountryOutput::DismissSelf>(output)) {
        // The role goes back before the dismissal begins, without waiting for viewDidDisappear.
        returnStatusRole();
        dismiss(true);
    }
}

int SelectCountryViewController::rowCount() const
{
    return viewModel->countries().rowCount();
}

void SelectCountryViewController::configureRow(SelectCountryTableViewCell &cell, int row)
{
    // A row without a country gives null, and the cell is then left untouched.
    if (const CountryModel *country = viewModel->countries().row(row))
        cell.configureCountry(*country, viewModel->isForNationality());
}

void SelectCountryViewController::selectRow(int row)
{
    viewModel->selectCountry(row);
}

void SelectCountryViewController::search(const QString &text)
{
    viewModel->search(text);
}

void SelectCountryViewController::viewWillAppear(bool animated)
{
    CountryPickerViewController::viewWillAppear(animated);
    viewModel->screenWillAppear();
    m_frame->viewWillAppear();
    // Paired with returnStatusRole in viewDidDisappear, so each new appearance of a picker borrows
    // the role again.
    if (isPicker())
        borrowStatusRole(this);
}

void SelectCountryViewController::viewDidAppear(bool animated)
{
    CountryPickerViewController::viewDidAppear(animated);
    // Every return to the list shows all of it again.
    clearSearch();
}

void SelectCountryViewController::viewWillDisappear(bool animated)
{
    CountryPickerViewController::viewWillDisappear(animated);
    m_frame->viewWillDisappear();
    m_frame->logScreenLeft();
}

void SelectCountryViewController::viewDidDisappear(bool animated)
{
    CountryPickerViewController::viewDidDisappear(animated);
    if (isPicker())
        returnStatusRole();
}

void SelectCountryViewController::viewDidLayoutSubviews()
{
    CountryPickerViewController::viewDidLayoutSubviews();
    // The frame lays out its parts only while the back view is not shown.
    if (!isShowBackView)
        m_frame->viewDidLayoutSubviews();
}

// Closing the window acts like the screen's own way out: the cross button for a picker, the
// frame's back action for a step of the flow.
void SelectCountryViewController::hostWindowCloseRequested()
{
    if (isPicker())
        crossButtonClickAction();
    else
        m_frame->backAction();
}

void SelectCountryViewController::languageButtonClicked()
{
    m_frame->languageButtonClicked();
}

void SelectCountryViewController::consentCancelled()
{
    m_frame->consentCancelled();
}

void SelectCountryViewController::consentAccepted()
{
    m_frame->consentAccepted();
}

void SelectCountryViewController::languageSelected(const LanguageModelPtr &language)
{
    m_frame->languageSelected(language);
}

void SelectCountryViewController::languageScreenClosed()
{
    m_frame->languageScreenClosed();
}

// A picker does not act on a status but hands it to the screen below. A step of the flow routes it
// itself, and a status it has already routed is dropped before new routes are made.
void SelectCountryViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (isPicker()) {
        passStatusBelow(status);
        return;
    }
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are made when a status arrives, so they use the navigation controller the screen
    // is on at that moment. They must be set before route is called.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
