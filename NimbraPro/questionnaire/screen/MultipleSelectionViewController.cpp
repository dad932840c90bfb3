/*
 * Shows a question's options in a searchable list laid over the questionnaire, with check boxes
 * for multiple choice and without them for a dropdown. Search text and row taps go to the view
 * model, which owns the filtered list and the choices; its outputs come back through handle, which
 * queues a table reload or the closing of the picker on the main queue. The table reads its rows
 * straight from the filtered list, so row numbers refer to that list and not to the question's
 * full one. While on screen the picker holds a status loan and watches the keyboard, and it gives
 * both up when it goes away.
 */
#include "MultipleSelectionViewController.h"

#include "SelectMultipleOptionTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/uikit/ControlNames.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

constexpr int SearchBarHeight = 48;

QColor headingColour()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

// Used in two ways: at 30% opacity for the placeholder text, and at full strength as the tint of
// the clear button once the text has changed.
QColor searchPlaceholderColour()
{
    return darkModeEnabled ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x27, 0x24, 0x62);
}

// Sets two palette roles because Qt labels draw with WindowText and text inputs with Text.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

MultipleSelectionViewController::MultipleSelectionViewController(
    std::unique_ptr<MultipleSelectionViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    // Escape takes the same way out as the cross, so the status loan is handed back there too.
    KeyboardCover::setEscapeAction(this, [this] { crossButtonClickAction(); });
    setObjectName(QStringLiteral("MultipleSelectionViewController"));
}

// The table is a child widget and is deleted only in the base destructor, when this data source no
// longer exists, so it is unlinked here. Removing the observers stops keyboard notifications from
// reaching a deleted screen.
MultipleSelectionViewController::~MultipleSelectionViewController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    if (multiSelectionTableView) {
        multiSelectionTableView->setDataSource(nullptr);
        multiSelectionTableView->setDelegate(nullptr);
    }
}

// The views come first, since the code below uses them without null checks. The output is bound
// before start, so that whatever the view model sends while starting already has a receiver.
void MultipleSelectionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setupUI();
    bindSceneOutput(*m_viewModel, this,
        [](MultipleSelectionViewController &screen, MultipleSelectionOutput output) { screen.handle(output); });
    m_viewModel->start();
    if (isRightToLeftLanguageSelected()) {
        topView->setLayoutDirection(Qt::LeftToRight);
        searchBar->setLayoutDirection(Qt::LeftToRight);
    }
}

void MultipleSelectionViewController::setupUI()
{
    // Laid over the questionnaire: the header panel and the list sit in the lower part.
    auto *root = new QVBoxLayout(this);
    // Leaves 60 free below the safe area, so the questionnaire stays visible above the panel: with
    // a safe area of 44 the panel begins at 104.
    root->setContentsMargins(0, safeAreaInsets().top() + 60, 0, 0);
    root->setSpacing(0);

    topView = new QWidget(this);
    topView->setObjectName(QStringLiteral("topView"));
    topView->setAutoFillBackground(true);
    QPalette panel = topView->palette();
    panel.setColor(QPalette::Window, baseBackgroundColor.value_or(Qt::white));
    topView->setPalette(panel);
    auto *panelLayout = new QVBoxLayout(topView);
    panelLayout->setContentsMargins(20, 20, 20, 0);
    panelLayout->setSpacing(12);

    auto *header = new QHBoxLayout;
    pageTitle = new QLabel(topView);
    pageTitle->setObjectName(QStringLiteral("pageTitle"));
    pageTitle->setTextFormat(Qt::PlainText);
    setTextColour(pageTitle, headingColour());
    pageTitle->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    crossButton = new NimbraExtendedUIButton(topView);
    crossButton->setObjectName(QStringLiteral("crossButton"));
    crossButton->setText(QStringLiteral("\u2715"));
    crossButton->setFlat(true);
    crossButton->setCursor(Qt::PointingHandCursor);
    crossButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(crossButton, &QPushButton::clicked, this, [this] { crossButtonClickAction(); });
    crossButton->setAccessibleName(ControlNames::close());
    header->addWidget(pageTitle, 1);
    header->addWidget(crossButton);
    panelLayout->addLayout(header);

    searchBar = new SearchBar(topView);
    searchBar->setClearButtonName(ControlNames::clear());
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setFixedHeight(SearchBarHeight);
    panelLayout->addWidget(searchBar);

    multiSelectionTableView = new TableView(topView);
    multiSelectionTableView->setObjectName(QStringLiteral("multiSelectionTableView"));
    multiSelectionTableView->registerCell<SelectMultipleOptionTableViewCell>(
        SelectMultipleOptionTableViewCell::Identifier);
    // Rows take their height from their content, so a long option name can make its row taller.
    multiSelectionTableView->setRowHeight(TableView::automaticDimension);
    multiSelectionTableView->setSeparatorsVisible(false);
    multiSelectionTableView->setBackgroundColor(baseBackgroundColor.value_or(Qt::white));
    multiSelectionTableView->setDataSource(this);
    multiSelectionTableView->setDelegate(this);
    panelLayout->addWidget(multiSelectionTableView, 1);
    root->addWidget(topView, 1);

    // This constraint stands for the bottom margin of the root layout: setting its constant
    // rewrites that margin and keeps the other three. A constant of 300 lifts the lower edge of
    // the list by 300, and 0 puts it back. Fractions are cut off by the conversion to int.
    bottomSpaceTopView
        = LayoutConstraint::generic(this, 0, QStringLiteral("bottomSpaceTopView"), [root](double constant) {
              const QMargins margins = root->contentsMargins();
              root->setContentsMargins(margins.left(), margins.top(), margins.right(), int(constant));
          });

    connect(searchBar, &SearchBar::textDidChange, this, &MultipleSelectionViewController::searchBarTextDidChange);
    setupSearchBar();
    pageTitle->setText(hostLocalizedString(m_viewModel->isDropdownSelection() ? DropDownTitle : MultipleTitle));
}

void MultipleSelectionViewController::setupSearchBar()
{
    ViewLayer *bar = searchBar->layer();
    bar->setBorderWidth(1);
    bar->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    bar->setMasksToBounds(true);
    searchBar->setBarTintColor(baseBackgroundColor.value_or(Qt::white));
    searchBar->setSearchIconColor(headingColour());
    TextField *field = searchBar->searchTextField();
    field->setTextColor(headingColour());
    // A local copy, so the lowered opacity applies to the placeholder alone.
    QColor placeholder = searchPlaceholderColour();
    placeholder.setAlphaF(0.3f);
    field->setPlaceholderColor(placeholder);
    searchBar->setPlaceholder(QCoreApplication::translate("Nimbra", "Search"));
    setClearButtonTint(field, headingColour());
}

// Rounding needs the real size of a view, so it waits until the bounds are no longer empty and is
// repeated on each layout pass to follow size changes. The null checks cover a pass that comes
// before setupUI.
void MultipleSelectionViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    if (searchBar && !laidOutBounds(searchBar).isEmpty())
        setCornerRadius(searchBar, 20);
    if (topView && !laidOutBounds(topView).isEmpty())
        roundCorners(topView, RectCorner::TopLeft | RectCorner::TopRight, 15);
}

void MultipleSelectionViewController::handle(MultipleSelectionOutput output)
{
    // There is no default branch, so compilers that check switches over enums can point out an
    // output added later and not handled here.
    switch (output) {
    case MultipleSelectionOutput::reloadTableView:
        reloadOnMain();
        break;
    case MultipleSelectionOutput::selfDismiss:
        dismissOnMain();
        break;
    }
}

// Queued rather than done at once, so the view model can finish the change it is in the middle of
// before the table asks for rows. The table is checked when the block runs, not when it is queued.
void MultipleSelectionViewController::reloadOnMain()
{
    MainQueue::async(this, [this] {
        if (multiSelectionTableView)
            multiSelectionTableView->reloadData();
    });
}

// Closing is queued for the same reason: the request can come from within a row tap, and the table
// is then still handling that tap.
void MultipleSelectionViewController::dismissOnMain()
{
    MainQueue::async(this, [this] {
        m_statusLoan.handBack();
        dismiss(false);
    });
}

void MultipleSelectionViewController::crossButtonClickAction()
{
    // Every choice went back when it was made: closing hands nothing over.
    m_statusLoan.handBack();
    dismiss(false);
}

// A request to close the host window ends the picker in the same way as the cross.
void MultipleSelectionViewController::hostWindowCloseRequested()
{
    crossButtonClickAction();
}

// The table is not reloaded here; that is left to the view model's reloadTableView output.
void MultipleSelectionViewController::searchBarTextDidChange(const QString &text)
{
    m_viewModel->search(text);
    setClearButtonTint(searchBar->searchTextField(), searchPlaceholderColour());
}

// Raises the bottom margin by way of bottomSpaceTopView so that the keyboard does not cover the
// last rows; handleKeyboardWillHide sets it back to 0.
void MultipleSelectionViewController::keyboardDidShowWithNotification(const QVariantMap &userInfo)
{
    fitSpaceToKeyboard(bottomSpaceTopView, userInfo);
}

void MultipleSelectionViewController::handleKeyboardWillHide()
{
    bottomSpaceTopView->setConstant(0);
}

// --- Table ------------------------------------------------------------------------

int MultipleSelectionViewController::numberOfRows(TableView *, int) const
{
    // Has to count the same list that cellForRow and didSelectRow index into.
    return int(m_viewModel->filteredQuestionOptions().size());
}

TableViewCell *MultipleSelectionViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<SelectMultipleOptionTableViewCell>(
        SelectMultipleOptionTableViewCell::Identifier, indexPath);
    // The table gets a plain empty cell instead of null if none can be dequeued.
    if (!cell)
        return new TableViewCell;
    const QList<Option> &options = m_viewModel->filteredQuestionOptions();
    // Reloads are queued, so the filtered list may already be shorter than the count the table
    // last asked for. A row beyond its end is left unfilled.
    if (indexPath.row >= 0 && indexPath.row < options.size())
        configureOptionCell(*cell, options.at(indexPath.row));
    // The identifier carries the row number, for example "cellForRowAt3" for row 3.
    NimbraPro::setAccessibilityIdentifier(cell, QStringLiteral("cellForRowAt") + QString::number(indexPath.row));
    return cell;
}

void MultipleSelectionViewController::configureOptionCell(SelectMultipleOptionTableViewCell &cell, const Option &option)
{
    cell.optionTitle->setText(option.name.value_or(QString()));
    setTextColour(cell.optionTitle, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    cell.optionTitle->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    // Cells are reused, so each mode sets both the width and the visibility of the check box. The
    // zero width lets the title take the space that the hidden image would otherwise keep.
    if (m_viewModel->isDropdownSelection()) {
        cell.widthForTheImage->setConstant(0);
        cell.checkBoxImage->hide();
        return;
    }
    cell.widthForTheImage->setConstant(SelectMultipleOptionTableViewCell::CheckBoxSide);
    cell.checkBoxImage->show();
    // The check mark comes from the view model and not from the cell, so a choice stays marked
    // through searching and scrolling.
    if (m_viewModel->isChosen(option))
        cell.showChecked();
    else
        cell.showUnchecked();
}

void MultipleSelectionViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    // The row is a position in the filtered list, so after a search row 0 is the first match and
    // not the first option of the question.
    m_viewModel->selectOption(indexPath.row);
}

// --- Lifecycle and statuses -------------------------------------------------------

void MultipleSelectionViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Taken on each appearance, to match the handBack in viewDidDisappear. The keyboard observers
    // are likewise added here and removed in viewWillDisappear, so a second appearance does not
    // register them twice.
    m_statusLoan.take(this);
    observeKeyboard(
        this, [this](const QVariantMap &userInfo) { keyboardDidShowWithNotification(userInfo); },
        [this] { handleKeyboardWillHide(); });
}

void MultipleSelectionViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    NotificationCenter::defaultCenter().removeObservers(this);
}

void MultipleSelectionViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Covers the ways of leaving that do not go through the cross or the view model's selfDismiss
    // output.
    m_statusLoan.handBack();
}

void MultipleSelectionViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // The navigation controller is passed as a function, so it is looked up through the router
    // only when it is asked for.
    passStatusBelowSheet(this, m_statusLoan, m_statusRouting, status,
        [this]() -> NavigationController * { return m_viewModel->router->navigationController; });
}

} // namespace NimbraPro
