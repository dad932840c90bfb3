/*
 * Runs the screen that offers the saved profiles, with a skip link for going on without them and a
 * back button that asks before leaving. The profile list is one table row, a cell that draws all
 * the profiles and reports taps straight to the view model. Results return as outputs, which
 * handleOutput() applies on a later turn of the main queue. Skipping puts the screen into a
 * waiting state (cover, spinner, no interaction), which ends on a failure or when the screen
 * appears again.
 */
#include "PersistentProfilesViewController.h"

#include "PersistentProfileHeaderTableViewCell.h"
#include "ProfileDetailTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

PersistentProfilesViewController::PersistentProfilesViewController(
    std::unique_ptr<PersistentProfilesViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("PersistentProfilesViewController"));
}

PersistentProfilesViewController::~PersistentProfilesViewController() = default;

void PersistentProfilesViewController::viewDidLoad()
{
    // The order matters: the outputs act on the views, so these are built first, and the binding
    // is in place before loadProfiles() can emit anything.
    buildViews();
    bindSceneOutput(*m_viewModel, this,
        [](PersistentProfilesViewController &screen, PersistentProfilesOutput output) { screen.handleOutput(output); });
    m_viewModel->loadProfiles();
    currentViewController = this;
}

void PersistentProfilesViewController::buildViews()
{
    // Without this Qt does not paint the palette's window colour behind a child widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, safeAreaInsets().top() + 8, 20, safeAreaInsets().bottom() + 70);
    layout->setSpacing(12);

    auto *backRow = new QHBoxLayout;
    backButton = new QPushButton(this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setFlat(true);
    backButton->setFixedSize(40, 40);
    arrowIcon = new ImageView(backButton);
    arrowIcon->setObjectName(QStringLiteral("arrowIcon"));
    // Centres the 20-pixel icon in the 40-pixel button: (40 - 20) / 2 = 10 on each side.
    arrowIcon->setGeometry(10, 10, 20, 20);
    arrowIcon->setTemplate(true);
    // Lets a click on the arrow reach the button beneath it.
    arrowIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(backButton, &QPushButton::clicked, this, &PersistentProfilesViewController::backAction);
    backRow->addWidget(backButton);
    backRow->addStretch(1);
    layout->addLayout(backRow);

    headingLabel = new QLabel(this);
    headingLabel->setObjectName(QStringLiteral("headingLabel"));
    headingLabel->setWordWrap(true);
    subHeadingLabel = new QLabel(this);
    subHeadingLabel->setObjectName(QStringLiteral("subHeadingLabel"));
    subHeadingLabel->setWordWrap(true);
    layout->addWidget(headingLabel);
    layout->addWidget(subHeadingLabel);

    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setSeparatorsVisible(false);
    tableView->setScrollEnabled(false);
    // The row itself is not a choice; taps on profiles are handled by the table inside the cell.
    tableView->setAllowsSelection(false);
    tableView->setRowHeight(TableView::automaticDimension);
    // The cell class has to be registered before cellForRow() asks for one under this identifier.
    tableView->registerCell<PersistentProfileHeaderTableViewCell>(
        QLatin1String(PersistentProfileHeaderTableViewCell::ReuseIdentifier));
    tableView->setDataSource(this);
    layout->addWidget(tableView);

    skipFlowView = new NimbraExtendedUIView(this);
    skipFlowView->setObjectName(QStringLiteral("skipFlowView"));
    auto *skipLayout = new QHBoxLayout(skipFlowView);
    skipLayout->setContentsMargins(0, 8, 0, 8);
    skipStandardFlow = new QLabel(skipFlowView);
    skipStandardFlow->setObjectName(QStringLiteral("skipStandardFlow"));
    // Keeps QLabel from reading markup into the phrase.
    skipStandardFlow->setTextFormat(Qt::PlainText);
    activityView = new ActivityIndicatorView(skipFlowView);
    activityView->setObjectName(QStringLiteral("activityView"));
    activityView->setFixedSize(20, 20);
    skipLayout->addStretch(1);
    skipLayout->addWidget(skipStandardFlow);
    skipLayout->addWidget(activityView);
    skipLayout->addStretch(1);
    // The recognizer sits on the whole strip, so a tap beside the text also skips.
    new TapGestureRecognizer(skipFlowView, [this](GestureRecognizer &) { skipToTapAction(); });
    // A plain view does not present itself as a button to assistive tools, so the role is set by
    // hand.
    Accessibility::setRole(skipFlowView, QAccessible::Button);
    layout->addWidget(skipFlowView);
    layout->addStretch(1);

    // The cover stays out of the layout because it has to lie over the other views; resizeEvent()
    // and skipToTapAction() give it its geometry.
    loaderTopView = new NimbraExtendedUIView(this);
    loaderTopView->setObjectName(QStringLiteral("loaderTopView"));
    QColor cover = baseBackgroundColor.value_or(QColor(Qt::white));
    cover.setAlphaF(0.5f);
    loaderTopView->setBackgroundColor(cover);
    loaderTopView->hide();

    addPoweredByFooter(this, 55);
    m_swipe = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Direction::Right,
        [this](GestureRecognizer &) { swipeRightGestureWithGesture(); });
    // Comes last because it writes to the arrow, the labels and the spinner created above.
    setTexts();
}

void PersistentProfilesViewController::setTexts()
{
    // The back arrow points the other way for right-to-left languages.
    const QImage back = kitImage(QStringLiteral("backChevron"));
    const bool rightToLeft = isRightToLeftLanguageSelected();
    // Mirrors horizontally and leaves the vertical direction alone.
    arrowIcon->setImage(rightToLeft ? back.mirrored(true, false) : back);
    arrowIcon->setProperty("rotation", rightToLeft ? 180 : 0);
    if (themeColor)
        arrowIcon->setTintColor(*themeColor);

    headingLabel->setText(phraseText(QStringLiteral("3526")));
    headingLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 18));
    setWindowTextColour(headingLabel, primaryHeadingColor);
    subHeadingLabel->setText(phraseText(QStringLiteral("3527")));
    subHeadingLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 14));
    setWindowTextColour(subHeadingLabel, secondaryHeadingColor);
    alignTextToLanguageDirection(headingLabel);
    alignTextToLanguageDirection(subHeadingLabel);

    QFont skipFont = bundleFont(QStringLiteral("Exo-Medium"), 16);
    skipFont.setUnderline(true);
    skipStandardFlow->setFont(skipFont);
    skipStandardFlow->setText(phraseText(QStringLiteral("3597")));
    setWindowTextColour(skipStandardFlow, themeColor);
    if (themeColor)
        activityView->setColor(*themeColor);
    // The spinner stays hidden until the skip link is tapped.
    activityView->hide();
}

void PersistentProfilesViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has built the cover.
    if (loaderTopView) {
        loaderTopView->setGeometry(rect());
        loaderTopView->raise();
    }
}

void PersistentProfilesViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Undoes the waiting state that skipToTapAction() leaves behind when it leads to another
    // scene; without this, a user coming back would find the screen covered and dead.
    setInteraction(true);
    loaderTopView->hide();
    activityView->stopAnimating();
    activityView->hide();
    // With isDravenkGlobal set there is no way back from here, so the button and its arrow are
    // hidden.
    backButton->setVisible(!isDravenkGlobal);
    arrowIcon->setVisible(!isDravenkGlobal);
}

void PersistentProfilesViewController::handleOutput(PersistentProfilesOutput output)
{
    // On the next turn, once the event that caused it is over.
    MainQueue::async(this, [this, output] {
        switch (output) {
        case PersistentProfilesOutput::reloadTableview:
            reloadProfiles();
            return;
        case PersistentProfilesOutput::disableUserInteraction:
            setInteraction(false);
            return;
        case PersistentProfilesOutput::enableUserInteraction:
            setInteraction(true);
            return;
        case PersistentProfilesOutput::showFailure:
            // Ends the waiting state before the alert goes up, so the user can choose a profile or
            // skip again afterwards.
            loaderTopView->hide();
            activityView->stopAnimating();
            activityView->hide();
            setInteraction(true);
            showSomethingWentWrongAlert(this);
            return;
        }
    });
}

void PersistentProfilesViewController::reloadProfiles()
{
    // Reloads first, because contentHeight() has to reflect the new rows when the fixed height is
    // taken from it.
    tableView->reloadData();
    // The list does not scroll: the table is as tall as its one row.
    tableView->setFixedHeight(tableView->contentHeight());
}

void PersistentProfilesViewController::setInteraction(bool enabled)
{
    // The qualified name selects the namespace's function even if a class member has the same
    // name.
    NimbraPro::setUserInteractionEnabled(this, enabled);
}

int PersistentProfilesViewController::numberOfRows(TableView *, int) const
{
    // One row whatever the number of profiles; with none, the cell's inner table has a height of
    // 0.
    return 1;
}

TableViewCell *PersistentProfilesViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = table->dequeueReusableCell<PersistentProfileHeaderTableViewCell>(
        QLatin1String(PersistentProfileHeaderTableViewCell::ReuseIdentifier), indexPath);
    // Every reload hands over the view model again, which makes the cell reread the profiles and
    // recompute its height.
    if (cell)
        cell->configure(m_viewModel.get());
    return cell;
}

void PersistentProfilesViewController::skipToTapAction()
{
    // Sets the geometry afresh, since the cover is outside the layout, and raises it above its
    // siblings.
    loaderTopView->setGeometry(rect());
    loaderTopView->show();
    loaderTopView->raise();
    // Blocks a second tap that would start the skip twice. The waiting state is complete before
    // the view model is called, and since outputs are applied on a later turn, even an immediate
    // failure is handled after it and can clear it.
    setInteraction(false);
    activityView->show();
    activityView->startAnimating();
    m_viewModel->skipPersistentFlow();
}

void PersistentProfilesViewController::backAction()
{
    if (!isDravenkGlobal)
        showCancelQuestion();
}

void PersistentProfilesViewController::swipeRightGestureWithGesture()
{
    // The swipe does not depend on the hidden button, so it needs its own check of the flag.
    if (!isDravenkGlobal)
        showCancelQuestion();
}

void PersistentProfilesViewController::hostWindowCloseRequested()
{
    // A request to close the window counts as a tap on back: it asks the same question, or does
    // nothing here while isDravenkGlobal is set.
    backAction();
}

void PersistentProfilesViewController::showCancelQuestion()
{
    // The answer comes later, when the screen may already be gone; the guarded pointer is then
    // null and nothing is left to leave.
    QPointer<PersistentProfilesViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        if (self)
            leaveVerificationFrom(self);
    });
}

} // namespace NimbraPro
