/*
 * Shows the requirements as a table between headings and a proceed button, and turns taps into
 * view model calls. viewDidLoad builds the widgets, binds the view model's output and only then
 * loads the sections. Each reloadData output comes back through handleOutput, which reloads the
 * table, and the table reads the sections straight from the view model. A tap on a row goes to
 * toggleSection, which emits reloadData again, so the screen holds no copy of the open or closed
 * state.
 */
#include "VerificationRequirementsViewController.h"

#include "SelectLanguageScreenBuilder.h"
#include "UserConsentTakingBuilder.h"
#include "VerificationSectionTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

// Without a colour the label's palette is left alone, so the text keeps the colour it already had.
void styleLabel(QLabel *label, const QString &phraseId, const QString &face, double size,
    const std::optional<QColor> &color, Qt::Alignment alignment)
{
    label->setText(phraseText(phraseId));
    label->setFont(bundleFont(face, size));
    label->setAlignment(alignment);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
}

} // namespace

VerificationRequirementsViewController::VerificationRequirementsViewController(
    std::unique_ptr<VerificationRequirementsViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
    QWidget *parent)
    : ServiceScreenViewController(delegate, parent)
    , m_viewModel(std::move(viewModel))
{
    // The name has to be set before installFrame, which is given objectName() and would otherwise
    // get an empty string.
    setObjectName(QStringLiteral("VerificationRequirementsViewController"));

    // The overview has no step header.
    m_showsStepHeader = false;
    installFrame(objectName(), {});
}

VerificationRequirementsViewController::~VerificationRequirementsViewController() = default;

void VerificationRequirementsViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    // Bound before loadSections, which ends by emitting reloadData; the screen needs the binding
    // in place to receive it.
    bindSceneOutput(
        *m_viewModel, this, [](VerificationRequirementsViewController &screen, VerificationRequirementsOutput output) {
            screen.handleOutput(output);
        });
    m_viewModel->loadSections();
    // The overview has no step header: the frame's swipe, consent, alerts and screen log only.
    m_frame->viewDidLoad();
    // Queued so that viewDidLoad has returned before the consent screen can be presented over this
    // one.
    MainQueue::async(this, [this] { m_frame->presentConsentIfDue(); });
}

void VerificationRequirementsViewController::buildViews()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    // The inset is added to a fixed gap: a top inset of 44 gives a margin of 60.
    layout->setContentsMargins(0, safeAreaInsets().top() + 16, 0, 0);
    layout->setSpacing(10);

    auto *viewHeadingStack = new QVBoxLayout;
    viewHeadingStack->setContentsMargins(24, 0, 24, 0);
    headingLabel = new QLabel(this);
    headingLabel->setObjectName(QStringLiteral("headingLable"));
    headingLabel->setWordWrap(true);
    subHeadingLabel = new QLabel(this);
    subHeadingLabel->setObjectName(QStringLiteral("subHeadingLable"));
    subHeadingLabel->setWordWrap(true);
    viewHeadingStack->addWidget(headingLabel);
    viewHeadingStack->addWidget(subHeadingLabel);
    layout->addLayout(viewHeadingStack);

    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    // Rows size themselves, because a section's cell grows by its nested table when it is opened.
    tableView->setRowHeight(TableView::automaticDimension);
    tableView->setSeparatorsVisible(false);
    tableView->registerCell<VerificationSectionTableViewCell>(
        QLatin1String(VerificationSectionTableViewCell::ReuseIdentifier));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    // The table is the one item with a stretch factor, so it takes the spare height and keeps the
    // button near the bottom edge.
    layout->addWidget(tableView, 1);

    endInstructionLabel = new QLabel(this);
    endInstructionLabel->setObjectName(QStringLiteral("endInstructionLable"));
    endInstructionLabel->setWordWrap(true);
    layout->addWidget(endInstructionLabel);

    auto *buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(24, 0, 24, 0);
    proceedBtn = new LoadingButton(this);
    proceedBtn->setObjectName(QStringLiteral("proceedBtn"));
    proceedBtn->setMinimumHeight(48);
    connect(proceedBtn, &QPushButton::clicked, this, &VerificationRequirementsViewController::proceedButtonClickAction);
    KeyboardCover::setPrimaryButton(this, proceedBtn);
    buttonRow->addWidget(proceedBtn);
    layout->addLayout(buttonRow);

    // With the footer shown and a bottom inset of 34 this spacer is 55 + 34 = 89 high; with the
    // footer hidden it is 5, and the inset is not added.
    auto *bottomSpace = new QWidget(this);
    bottomSpace->setObjectName(QStringLiteral("bottomSpace"));
    layout->addWidget(bottomSpace);
    // Room for the footer under the button; a little when the footer is left out.
    bottomSpaceForButtons = LayoutConstraint::height(
        bottomSpace, isFooterHidden ? 5 : 55 + safeAreaInsets().bottom(), QStringLiteral("bottomSpaceForButtons"));
    addPoweredByFooter(this, 55);

    // Comes last because setTexts uses the labels and the button without checking that they exist.
    setTexts();
}

void VerificationRequirementsViewController::setTexts()
{
    styleLabel(headingLabel, QStringLiteral("3071"), QStringLiteral("Exo-SemiBold"), 24, primaryHeadingColor,
        Qt::AlignHCenter);
    styleLabel(subHeadingLabel, QStringLiteral("3072"), QStringLiteral("Exo-SemiBold"), 18, secondaryHeadingColor,
        Qt::AlignLeft);
    // Must follow styleLabel, whose AlignLeft would otherwise replace the alignment set for the
    // language.
    alignTextToLanguageDirection(subHeadingLabel);
    styleLabel(endInstructionLabel, QStringLiteral("3349"), QStringLiteral("Exo-Medium"), 12, secondaryHeadingColor,
        Qt::AlignHCenter);

    proceedBtn->setText(phraseText(QStringLiteral("420")));
    // The button's background changes only when a theme colour is configured; its text is white
    // either way.
    QPalette palette = proceedBtn->palette();
    if (themeColor)
        palette.setColor(QPalette::Button, *themeColor);
    palette.setColor(QPalette::ButtonText, QColor(Qt::white));
    proceedBtn->setPalette(palette);
}

void VerificationRequirementsViewController::prepareToAppear()
{
    m_viewModel->screenWillAppear();
}

void VerificationRequirementsViewController::handleOutput(VerificationRequirementsOutput output)
{
    switch (output) {
    case VerificationRequirementsOutput::reloadData:
        // The sections are read when the reload runs, not when it is scheduled. Two taps within
        // 0.2 seconds therefore cause two reloads that both show the latest state. The table is
        // checked again because it may be gone after the delay.
        MainQueue::asyncAfter(0.2, this, [this] {
            if (tableView)
                tableView->reloadData();
        });
        return;
    }
}

void VerificationRequirementsViewController::proceedButtonClickAction()
{
    m_viewModel->proceed();
}

int VerificationRequirementsViewController::numberOfRows(TableView *, int) const
{
    // Each service section is a row of a single table section, so indexPath.row is also the index
    // that toggleSection expects.
    return int(m_viewModel->proofsSections().size());
}

TableViewCell *VerificationRequirementsViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = table->dequeueReusableCell<VerificationSectionTableViewCell>(
        QLatin1String(VerificationSectionTableViewCell::ReuseIdentifier), indexPath);
    // The cell is filled anew on each request, since a reused one may still show another service.
    // A failed dequeue is passed on as null.
    if (cell)
        cell->configure(m_viewModel->proofsSections().at(size_t(indexPath.row)), indexPath);
    return cell;
}

void VerificationRequirementsViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const auto &sections = m_viewModel->proofsSections();
    if (indexPath.row < 0 || size_t(indexPath.row) >= sections.size())
        return;
    // A service without document types has nothing to open; its cell hides the arrow for the same
    // reason.
    if (sections[size_t(indexPath.row)].verificationTypes.empty())
        return;
    m_viewModel->toggleSection(indexPath.row);
}

} // namespace NimbraPro
