/*
 * Runs the business country list as a step of the flow, joining the shared picker views to a view
 * model. Typed text and chosen rows go to the view model; its reloadData output comes back through
 * handle and queues a table reload, which reads the rows from the model again. The frame installed
 * in the constructor connects help, consent and status handling to the screen.
 */
#include "KYBCountryViewController.h"

#include "KYBCountryTableViewCell.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

namespace NimbraPro {

KYBCountryViewController::KYBCountryViewController(
    std::unique_ptr<KYBCountryViewModelImpl> viewModel, LanguageSelectionDelegate *delegate, QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("KYBCountryViewController"));

    ServiceScreenFrame::Hooks hooks;
    hooks.backSwipe = false; // this screen has no swipe back
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this); };
    installFrame(QLatin1String(ScreenId), std::move(hooks));
}

KYBCountryViewController::~KYBCountryViewController() = default;

QString KYBCountryViewController::rowReuseIdentifier() const
{
    return QLatin1String(KYBCountryTableViewCell::ReuseIdentifier);
}

void KYBCountryViewController::registerRows(TableView &table)
{
    table.registerCell<KYBCountryTableViewCell>(rowReuseIdentifier());
}

void KYBCountryViewController::viewDidLoad()
{
    CountryPickerViewController::viewDidLoad();
    currentViewController = this;
    buildPickerViews(phraseText(QStringLiteral("7647")),
        { phraseText(QStringLiteral("2410")), dividerColour(), SearchFieldTag,
            QStringLiteral("kybCountryScreenSearchField") });
    // Bound after the views exist and before loadCountries, whose reloadData output would
    // otherwise reach no screen.
    bindSceneOutput(
        *viewModel, this, [](KYBCountryViewController &screen, KYBCountryOutput output) { screen.handle(output); });
    // A step of the flow: the step header, no cross.
    updateBackView(false);
    addFooter(false);
    viewModel->loadCountries();
    m_frame->viewDidLoad();
    // Once on the navigation stack, the screen asks for consent like every service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void KYBCountryViewController::handle(KYBCountryOutput output)
{
    switch (output) {
    case KYBCountryOutput::reloadData:
        reloadTableOnMain();
        break;
    }
}

void KYBCountryViewController::crossButtonClickAction()
{
    // This screen is pushed, not presented, so it pops where the base class would dismiss. Outside
    // a navigation stack nothing happens.
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(false);
}

int KYBCountryViewController::rowCount() const
{
    return viewModel->countries().rowCount();
}

void KYBCountryViewController::configureRow(SelectCountryTableViewCell &cell, int row)
{
    // The base passes the shared row type. A cell of another class, or a row the current search no
    // longer holds, is left unconfigured.
    auto *kybCell = qobject_cast<KYBCountryTableViewCell *>(&cell);
    if (const KYBCountryModel *country = viewModel->countries().row(row); country && kybCell)
        kybCell->configure(*country);
}

void KYBCountryViewController::selectRow(int row)
{
    viewModel->selectCountry(row);
}

void KYBCountryViewController::search(const QString &text)
{
    viewModel->search(text);
}

void KYBCountryViewController::prepareToAppear()
{
    viewModel->screenWillAppear();
}

void KYBCountryViewController::viewDidAppear(bool animated)
{
    // The reset that follows runs on the first appearance too, where it just reloads the full list
    // once more.
    CountryPickerViewController::viewDidAppear(animated);
    // Back from the business form, the whole list shows again.
    clearSearch();
}

void KYBCountryViewController::viewWillDisappear(bool animated)
{
    ServiceScreenViewController::viewWillDisappear(animated);
    m_frame->logScreenLeft();
}

void KYBCountryViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // The same status may be delivered more than once; after the first routing it is dropped here,
    // so its destination does not open twice.
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are set anew for each status, before route uses them, so they act on the
    // navigation stack the screen is in at that moment.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
