/*
 * Builds the screen on which the user sees the country box and the document types of the current
 * service. viewDidLoad() creates the widgets, binds the view model's output, starts it and then
 * applies texts and colours, in that order. Output from the view model comes back through
 * handle(), which queues the country box update or table reload on the main queue. The table holds
 * a single row whose cell works directly with the view model. The shared selectedCountryCode
 * decides whether the country box can be opened.
 */
#include "SupportedDocumentsListViewController.h"

#include "SupportedTypesScreenTableViewCell.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

namespace {

// Also the base for the corner radius in setupView(), so a new height changes the rounding in
// step.
constexpr int countryBoxHeight = 48;
constexpr int arrowSide = 14;

// The configured colour wins; the dark default applies when none has been set.
QColor primaryHeading()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

} // namespace

SupportedDocumentsListViewController::SupportedDocumentsListViewController(
    std::unique_ptr<SupportedDocumentsListViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
    QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QLatin1String(ScreenId));

    ServiceScreenFrame::Hooks hooks;
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    // The view model, not this screen, receives the polled status. The explicit this-> is needed
    // because the bare name would mean the constructor's parameter, which has already been moved
    // from.
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(this->viewModel.get()); };
    installFrame(QLatin1String(ScreenId), std::move(hooks));
}

// The table is a child widget, so it is destroyed by the QWidget base after this class's own part
// is gone. Clearing the data source here keeps it from calling back into a half-destroyed screen.
SupportedDocumentsListViewController::~SupportedDocumentsListViewController()
{
    if (tableView)
        tableView->setDataSource(nullptr);
}

// Keys outside the listed ones, including the empty key used when there is no current service,
// leave the text empty.
QString SupportedDocumentsListViewController::instructionText(const QString &serviceKey)
{
    QString text;
    if (serviceKey == QLatin1String("document") || serviceKey == QLatin1String("document_two")
        || serviceKey == QLatin1String("address"))
        text = phraseText(QStringLiteral("1143"));
    else if (serviceKey == QLatin1String("consent"))
        text = phraseText(QStringLiteral("2364"));
    return hostLocalizedString(text);
}

// An empty optional compares unequal to both kinds, so a missing service falls through to the
// general phrase 3263.
QString SupportedDocumentsListViewController::subheadingPhraseId(const std::optional<ServiceType> &kind)
{
    if (kind == ServiceType::address)
        return QStringLiteral("3523");
    // instructionText() uses this same phrase for the consent key. setupView() hides the
    // instruction label for consent services, so the text shows once, as the subheading.
    if (kind == ServiceType::consent)
        return QStringLiteral("2364");
    return QStringLiteral("3263");
}

void SupportedDocumentsListViewController::buildViews()
{
    auto *root = new QVBoxLayout(this);
    // The margins keep the column clear of the step header above and the footer below, which are
    // not part of this layout. The safe area is read once, when the views are built.
    root->setContentsMargins(20, safeAreaInsets().top() + StepperView::contentHeight + 20, 20,
        safeAreaInsets().bottom() + PoweredByNimbraProView::footerHeight + 12);
    root->setSpacing(10);

    supportedTypesLabel = new QLabel(this);
    supportedTypesLabel->setObjectName(QStringLiteral("supportedTypesLabel"));
    supportedTypesLabel->setWordWrap(true);
    supportedTypesLabel->setTextFormat(Qt::PlainText);
    supportedTypeSubheading = new NimbraExtendedUILabel(this);
    supportedTypeSubheading->setObjectName(QStringLiteral("supportedTypeSubheading"));
    supportedTypeSubheading->setWordWrap(true);
    supportedTypeSubheading->setTextFormat(Qt::PlainText);
    root->addWidget(supportedTypesLabel);
    root->addWidget(supportedTypeSubheading);

    countryView = new QWidget(this);
    countryView->setObjectName(QStringLiteral("countryView"));
    auto *countryLayout = new QVBoxLayout(countryView);
    countryLayout->setContentsMargins(0, 8, 0, 0);
    selectCountryButton = new QPushButton(countryView);
    selectCountryButton->setObjectName(QStringLiteral("selectCountryButton"));
    selectCountryButton->setFlat(true);
    selectCountryButton->setFixedHeight(countryBoxHeight);
    selectCountryButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    auto *box = new QHBoxLayout(selectCountryButton);
    box->setContentsMargins(16, 0, 16, 0);
    box->setSpacing(8);
    selectedCountryFlagLabel = new QLabel(selectCountryButton);
    selectedCountryFlagLabel->setObjectName(QStringLiteral("selectedCountryFlagLabel"));
    selectedCountryLabel = new QLabel(selectCountryButton);
    selectedCountryLabel->setObjectName(QStringLiteral("selectedCountryLabel"));
    selectedCountryLabel->setTextFormat(Qt::PlainText);
    selectedCountryLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    countryDownArrow = new ImageView(
        AppAssetsConfiguration::bundleImage(QStringLiteral("downArrow")).at(QSizeF(arrowSide, arrowSide)),
        selectCountryButton);
    countryDownArrow->setObjectName(QStringLiteral("countryDownArrow"));
    countryDownArrow->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    countryDownArrow->setFixedSize(arrowSide, arrowSide);
    // These parts lie on top of the button and would otherwise take the mouse events themselves.
    // Made transparent, they let a click on the flag, name or arrow reach selectCountryButton.
    for (QWidget *part : { static_cast<QWidget *>(selectedCountryFlagLabel.data()),
             static_cast<QWidget *>(selectedCountryLabel.data()), static_cast<QWidget *>(countryDownArrow.data()) })
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(selectedCountryFlagLabel);
    box->addWidget(selectedCountryLabel, 1);
    box->addStretch(); // keeps the arrow at the end while no country is shown
    box->addWidget(countryDownArrow);
    countryLayout->addWidget(selectCountryButton);
    // It opens the list of countries and reads as the country it shows.
    Accessibility::setRole(selectCountryButton, QAccessible::ComboBox);
    connect(selectCountryButton, &QPushButton::clicked, this,
        &SupportedDocumentsListViewController::selectCountryClickAction);
    root->addWidget(countryView);

    instructionLabelToChooseDocument = new QLabel(this);
    instructionLabelToChooseDocument->setObjectName(QStringLiteral("instructionLabelToChooseDocument"));
    instructionLabelToChooseDocument->setWordWrap(true);
    instructionLabelToChooseDocument->setTextFormat(Qt::PlainText);
    root->addWidget(instructionLabelToChooseDocument);

    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->registerCell<SupportedTypesScreenTableViewCell>(
        QLatin1String(SupportedTypesScreenTableViewCell::ReuseIdentifier));
    // The one row holds the whole list of types, so its height has to follow the cell's content
    // rather than a fixed value.
    tableView->setRowHeight(TableView::automaticDimension);
    tableView->setSeparatorsVisible(false);
    // Choices are made inside the cell, which is given the view model, so selecting the row itself
    // would mean nothing.
    tableView->setAllowsSelection(false);
    // The table calls back into this object from now on; the destructor ends that link.
    tableView->setDataSource(this);
    root->addWidget(tableView, 1);
}

void SupportedDocumentsListViewController::setupView()
{
    // The screen may be loaded without a navigation controller, in which case there is no bar to
    // hide.
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    setBackgroundColor(baseBackgroundColor.value_or(Qt::white));
    // Without a configured icon colour the arrow keeps the colours of its own image.
    if (iconColor) {
        countryDownArrow->setTemplate(true);
        countryDownArrow->setTintColor(*iconColor);
    }
    setWindowTextColour(supportedTypesLabel, primaryHeading());
    supportedTypesLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    setWindowTextColour(supportedTypeSubheading, secondaryHeading());
    supportedTypeSubheading->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));
    supportedTypesLabel->setText(phraseText(QStringLiteral("3270")));

    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // Stays empty without a current service. The subheading then takes its general phrase and the
    // country box remains visible, since an empty kind matches neither face nor consent.
    std::optional<ServiceType> kind;
    if (service)
        kind = service->service;
    supportedTypeSubheading->setText(phraseText(subheadingPhraseId(kind)));
    addPoweredByFooter(this, 55);

    ViewLayer *box = ViewLayer::of(selectCountryButton);
    // appCornerRadius is a percentage of the box height, capped at 50. A value of 20 gives 48 * 20
    // / 100 = 9.6, while 80 is cut to 50 and gives 24, half the height and so fully rounded ends.
    box->setCornerRadius(countryBoxHeight * std::min(appCornerRadius, 50.0) / 100.0);
    box->setBorderWidth(1);
    box->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));

    // Face and consent services choose no country.
    if (kind == ServiceType::face || kind == ServiceType::consent) {
        countryView->hide();
        instructionLabelToChooseDocument->clear();
        instructionLabelToChooseDocument->hide();
    }
    instructionLabelToChooseDocument->setText(instructionText(service ? service->key : QString()));
    setWindowTextColour(instructionLabelToChooseDocument, primaryHeading());
    instructionLabelToChooseDocument->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
}

void SupportedDocumentsListViewController::viewDidLoad()
{
    currentViewController = this;
    // Has to come first: the alignment calls, setupView() and the output handlers below all use
    // the widgets created here.
    buildViews();
    alignTextToLanguageDirection(selectedCountryLabel.data());
    alignTextToLanguageDirection(instructionLabelToChooseDocument.data());
    // Bound before start(), so that whatever the view model emits while starting reaches handle().
    bindSceneOutput(
        *viewModel, this, [](SupportedDocumentsListViewController &screen, SupportedDocumentsListOutput output) {
            screen.handle(output);
        });
    viewModel->start();
    setupView();
    NimbraPro::setAccessibilityIdentifier(tableView, QStringLiteral("supportedtypeTableview"));
    m_frame->viewDidLoad();
    // Once on the navigation stack, the screen asks for consent like every service screen.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void SupportedDocumentsListViewController::handle(SupportedDocumentsListOutput output)
{
    switch (output) {
    case SupportedDocumentsListOutput::updateCountry:
        // Queued rather than run in place, so an output emitted during viewDidLoad() does not
        // touch the labels in the middle of setup.
        MainQueue::async(this, [this] { updateCountryView(); });
        break;
    case SupportedDocumentsListOutput::reloadTableView:
        MainQueue::async(this, [this] {
            // The reload runs later, so the table is checked again at that moment.
            if (tableView)
                tableView->reloadData();
        });
        break;
    }
}

void SupportedDocumentsListViewController::updateCountryView()
{
    const std::optional<CountryModel> &country = viewModel->country();
    // No country, no ISO code and no flag for the code all end in an empty string, which hides the
    // flag label below. A country with a phrase id but no ISO code therefore shows its name alone.
    selectedCountryFlagLabel->setText(
        country ? flagEmoji(country->isoCode.value_or(QString())).value_or(QString()) : QString());
    const QString phraseId = country ? country->countryPhraseId.value_or(QString()) : QString();
    // An empty id is caught here so that no phrase is looked up for it.
    selectedCountryLabel->setText(phraseId.isEmpty() ? QString() : phraseText(phraseId));
    // Until a country is chosen the box shows only its arrow.
    selectedCountryFlagLabel->setVisible(!selectedCountryFlagLabel->text().isEmpty());
    selectedCountryLabel->setVisible(!selectedCountryLabel->text().isEmpty());
    selectedCountryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    setWindowTextColour(selectedCountryLabel, secondaryHeading());
}

void SupportedDocumentsListViewController::selectCountryClickAction()
{
    // A country code that is already set fixes the country, so the click does nothing.
    // viewWillAppear() hides the arrow on the same condition, and the two checks must stay alike
    // or the box would look open to change when it is not.
    if (!selectedCountryCode.isEmpty())
        return;
    viewModel->openCountryPicker();
}

// One row whatever the service offers: the types are laid out within the cell, not as rows of the
// table.
int SupportedDocumentsListViewController::numberOfRows(TableView *, int) const
{
    return 1;
}

TableViewCell *SupportedDocumentsListViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = table->dequeueReusableCell<SupportedTypesScreenTableViewCell>(
        QLatin1String(SupportedTypesScreenTableViewCell::ReuseIdentifier), indexPath);
    Q_ASSERT(cell);
    // Where assertions are compiled out, a plain empty cell is returned so that the table still
    // gets a valid pointer.
    if (!cell)
        return new TableViewCell;
    // Configured on every request, because a dequeued cell may still carry what it showed before.
    cell->configure(viewModel.get());
    return cell;
}

void SupportedDocumentsListViewController::viewWillAppear(bool animated)
{
    ServiceScreenViewController::viewWillAppear(animated);
    viewModel->screenWillAppear();
    // Set in both directions at each appearance, so the arrow follows selectedCountryCode if it
    // has changed since the last time.
    countryDownArrow->setHidden(!selectedCountryCode.isEmpty());
    // The row is rebuilt on return from another screen, picking up what changed in the view model
    // meanwhile.
    tableView->reloadData();
}

void SupportedDocumentsListViewController::consentAccepted()
{
    // The base class handles the consent first, so the reload below shows the state it leaves
    // behind.
    ServiceScreenViewController::consentAccepted();
    // The back-side answers that came while consent showed are on the rows now.
    if (tableView)
        tableView->reloadData();
}

} // namespace NimbraPro
