/*
 * Shows the retry screen and turns its taps into calls on the view model, whose answers come back
 * through handleOutput. The view model's verificationStatusRetry picks the layout: with a polled
 * status the table has one card for each retryServicesWithReason entry and no header, without one
 * it has a single card from retryService and a step header. A retry tap locks the whole screen
 * until a failed or deadEnd output unlocks it. The internet-connected observer lives from
 * viewWillAppear to viewWillDisappear.
 */
#include "RetryServiceViewController.h"

#include "UserFeedBackBuilder.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

RetryServiceViewController::RetryServiceViewController(
    std::unique_ptr<RetryServiceViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("RetryServiceViewController"));
    // The hooks capture this and read m_viewModel when they are called, not here, so the view
    // model has to stay in place as long as the frame can call them.
    ServiceScreenFrame::Hooks hooks;
    hooks.backSwipe = false; // this screen has no swipe back
    hooks.help = [this] { presentUserFeedBack(m_viewModel->router->navigationController); };
    hooks.goBack = [] { return true; }; // the header has no way back here
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(m_viewModel.get()); };
    m_frame = new ServiceScreenFrame(this, objectName(), std::move(hooks));
}

// The members go before the QWidget base deletes the child widgets, so m_viewModel is already gone
// when the table and its cells are destroyed; a cell's destructor must not use its source pointer.
RetryServiceViewController::~RetryServiceViewController() = default;

int RetryServiceViewController::topSpace() const
{
    const bool bottomInset = safeAreaInsets().bottom() > 0;
    if (m_viewModel->verificationStatusRetry)
        return bottomInset ? 30 : 15;
    return bottomInset ? 70 : 35;
}

void RetryServiceViewController::viewDidLoad()
{
    // setupUI creates the table, so it comes before the cell registration, and the output is bound
    // before start(), which can already ask for a table reload.
    setupUI();
    m_reasonsTableView->registerCell<ServiceDeclineReasonCell>(
        QLatin1String(ServiceDeclineReasonCell::ReuseIdentifier));
    bindSceneOutput(*m_viewModel, this,
        [](RetryServiceViewController &screen, RetryServiceOutput output) { screen.handleOutput(output); });
    m_viewModel->start();
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB56"), QString(), QStringLiteral("Retry ViewController"));
    currentViewController = this;
    m_frame->viewDidLoad();
    m_reasonsTableView->reloadData();
}

void RetryServiceViewController::setupUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    // With a polled status, a bottom inset of 34 and the footer shown, the top margin is the top
    // inset plus 30 and the bottom margin is 34 + 55 = 89, which keeps the buttons above the 55
    // high footer.
    layout->setContentsMargins(
        20, safeAreaInsets().top() + topSpace(), 20, safeAreaInsets().bottom() + (isFooterHidden ? 20 : 55));
    layout->setSpacing(12);

    m_retryLabel = new QLabel(this);
    m_retryLabel->setObjectName(QStringLiteral("retryLabel"));
    m_retryLabel->setWordWrap(true);
    m_retryLabel->setText(phraseText(m_viewModel->isMLRetry ? QStringLiteral("3309") : QStringLiteral("3129")));
    m_retryLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    QPalette labelPalette = m_retryLabel->palette();
    labelPalette.setColor(QPalette::WindowText, primaryHeadingColor.value_or(QColor(Qt::black)));
    m_retryLabel->setPalette(labelPalette);
    alignTextToLanguageDirection(m_retryLabel);
    layout->addWidget(m_retryLabel);

    m_reasonsTableView = new TableView(this);
    m_reasonsTableView->setObjectName(QStringLiteral("reasonsTableView"));
    m_reasonsTableView->setRowHeight(TableView::automaticDimension);
    // Rows cannot be selected; a tap on a proof picture is handled by the cell's own gesture
    // recognizers.
    m_reasonsTableView->setAllowsSelection(false);
    m_reasonsTableView->setDataSource(this);
    layout->addWidget(m_reasonsTableView, 1);

    m_retryButton = new LoadingButton(this);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    m_retryButton->setMinimumHeight(48);
    m_retryButton->setText(phraseText(QStringLiteral("553")));
    QPalette buttonPalette = m_retryButton->palette();
    buttonPalette.setColor(QPalette::Button, themeColor.value_or(QColor(0x1a, 0x73, 0xe8)));
    buttonPalette.setColor(QPalette::ButtonText, QColor(0xff, 0xff, 0xff));
    m_retryButton->setPalette(buttonPalette);
    m_retryButton->setEnabled(true);
    connect(m_retryButton, &QPushButton::clicked, this, &RetryServiceViewController::retryTapped);
    layout->addWidget(m_retryButton);

    m_cancelButton = new QPushButton(phraseText(QStringLiteral("289")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelButton->setMinimumHeight(48);
    applySecondaryButtonStyle(m_cancelButton, false);
    m_cancelButton->setHidden(isDravenkGlobal);
    connect(m_cancelButton, &QPushButton::clicked, this, &RetryServiceViewController::cancelButtonClickAction);
    layout->addWidget(m_cancelButton);
    addPoweredByFooter(this, 55);
}

void RetryServiceViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    m_cancelButton->setHidden(isDravenkGlobal);
    m_frame->viewWillAppear();
    // A reload configures the cells again, and that starts the proof downloads anew once the
    // connection is back. viewWillDisappear removes the observer, so repeated appearances do not
    // pile up observers.
    NotificationCenter::defaultCenter().addObserver(QLatin1String(InternetConnectedNotification), this,
        [this](const Notification &) { MainQueue::async(this, [this] { m_reasonsTableView->reloadData(); }); });
}

void RetryServiceViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    NotificationCenter::defaultCenter().removeObservers(this);
    m_frame->viewWillDisappear();
}

// The step header (help only) after a service's own status; none after a polled one.
void RetryServiceViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // The stepper test makes this a one-time set-up: layout can run many times, but once the
    // header exists its back button and label offset are not touched again.
    if (m_viewModel->verificationStatusRetry || m_frame->stepper())
        return;
    m_frame->viewDidLayoutSubviews();
    if (StepperView *stepper = m_frame->stepper()) {
        if (stepper->backButtonView)
            stepper->backButtonView->hide();
        if (stepper->leadingConstraintLabel)
            stepper->leadingConstraintLabel->setConstant(0);
    }
}

void RetryServiceViewController::retryTapped()
{
    // Disabling the screen also disables its child buttons, so neither a second retry nor a cancel
    // can be tapped while the request runs.
    setEnabled(false);
    m_retryButton->showLoading();
    m_viewModel->startRetry();
}

void RetryServiceViewController::cancelButtonClickAction()
{
    if (isDravenkGlobal)
        return;
    // The alert's closure may run after the screen is destroyed, so it holds a guarded pointer and
    // then does nothing.
    QPointer<RetryServiceViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        if (self)
            leaveVerificationFrom(self);
    });
}

// Without a polled status the count is 1 even when retryService is empty; cellForRow then returns
// the cell unconfigured.
int RetryServiceViewController::numberOfRows(TableView *, int) const
{
    if (m_viewModel->verificationStatusRetry)
        return int(m_viewModel->verificationStatusRetry->retryServicesWithReason.size());
    return 1;
}

TableViewCell *RetryServiceViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<ServiceDeclineReasonCell>(
        QLatin1String(ServiceDeclineReasonCell::ReuseIdentifier), indexPath);
    if (!cell)
        return cell;
    std::optional<RetryServiceModel> service;
    if (const VerificationStatusModelPtr &status = m_viewModel->verificationStatusRetry) {
        if (indexPath.row >= 0 && indexPath.row < int(status->retryServicesWithReason.size()))
            service = status->retryServicesWithReason[std::size_t(indexPath.row)];
    } else {
        service = m_viewModel->retryService;
    }
    // The cell keeps the view model as a plain pointer for proof addresses and zoom taps. A 390
    // wide screen passes 320, of which the cell takes half, 160, as the height of a proof picture.
    if (service)
        cell->configure(*service, m_viewModel.get(), m_viewModel->isMLRetry, width() - 70);
    return cell;
}

// Both failure outputs undo what retryTapped did; failed does so silently, while deadEnd adds the
// alert.
void RetryServiceViewController::handleOutput(RetryServiceOutput output)
{
    switch (output) {
    case RetryServiceOutput::reloadTableView:
        m_reasonsTableView->reloadData();
        break;
    case RetryServiceOutput::failed:
        m_retryButton->hideLoading();
        setEnabled(true);
        break;
    case RetryServiceOutput::deadEnd:
        m_retryButton->hideLoading();
        setEnabled(true);
        showSomethingWentWrongAlert(this);
        break;
    }
}

} // namespace NimbraPro
