/*
 * Builds and runs a searchable list screen whose rows come from a subclass. Typed text goes to the
 * subclass's search, and the table then reads the result back through rowCount and configureRow. A
 * tap on a row, a tap on its button and Enter on a single match all end in selectRow. While the
 * screen shows, keyboard notices act on the gap under the table. buildPickerViews has to run
 * before updateBackView and the keyboard handlers, because it makes the constraints they set.
 */
#include "CountryPickerViewController.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/uikit/ControlNames.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

constexpr int searchBarHeight = 48;
constexpr int crossSide = 20;
// Both gaps are added to the top safe-area inset: 40 with the cross showing, 80 without it, where
// the step header needs the room.
constexpr double headingSpaceShown = 40;
constexpr double headingSpaceHidden = 80;

QColor headingColour()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

} // namespace

CountryPickerViewController::CountryPickerViewController(QWidget *parent)
    : ViewController(parent)
{
    // Escape leaves the list the way it shows: its cross, or the step header's back.
    KeyboardCover::setEscapeAction(this, [this] { hostWindowCloseRequested(); });
}

CountryPickerViewController::~CountryPickerViewController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    // The data source and delegate bases are destroyed before the QWidget base, which deletes the
    // child table last. Without these resets the table would hold pointers to parts of the screen
    // that no longer exist while it is being torn down.
    if (countryTableView) {
        countryTableView->setDataSource(nullptr);
        countryTableView->setDelegate(nullptr);
    }
}

QColor CountryPickerViewController::dividerColour()
{
    // Used beyond the row separators: it also tints the search field's clear button once the text
    // has changed.
    return darkModeEnabled ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x27, 0x24, 0x62);
}

QString CountryPickerViewController::capitalisedFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first UTF-16 unit changes: "new zealand" becomes "New zealand". Upper-casing can
    // lengthen the text, as "ß" turns into "SS".
    return text.left(1).toUpper() + text.mid(1);
}

// registerRows and cellForRow both use this identifier, so a subclass that changes it must
// register its cell class under the same one. That class must derive from
// SelectCountryTableViewCell, the type cellForRow dequeues.
QString CountryPickerViewController::rowReuseIdentifier() const
{
    return QLatin1String(SelectCountryTableViewCell::ReuseIdentifier);
}

void CountryPickerViewController::registerRows(TableView &table)
{
    table.registerCell<SelectCountryTableViewCell>(rowReuseIdentifier());
}

void CountryPickerViewController::buildPickerViews(const QString &heading, const SearchFieldLook &search)
{
    // A list presented outside a navigation stack has no controller here, and so no bar to hide.
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    setBackgroundColor(baseBackgroundColor.value_or(Qt::white));

    auto *root = new QVBoxLayout(this);
    root->setSpacing(0);
    const int top = safeAreaInsets().top();
    // The heading gap and the table gap are margins of the same root layout, so this callback
    // keeps the bottom margin, which belongs to tableViewBottomSpace. The inset is captured once,
    // at build time: an inset of 44 and a constant of 40 give a top margin of 84.
    headingTopSpace = LayoutConstraint::generic(
        this, headingSpaceShown, QStringLiteral("headingTopSpace"), [root, top](double constant) {
            const QMargins margins = root->contentsMargins();
            root->setContentsMargins(20, top + int(constant), 20, margins.bottom());
        });

    topStack = new StackView(StackView::Axis::Horizontal, this);
    topStack->setObjectName(QStringLiteral("topStack"));
    topStack->setSpacing(12);
    topStack->setAlignment(StackView::Alignment::Center);
    topInstructionLabel = new QLabel(topStack);
    topInstructionLabel->setObjectName(QStringLiteral("topInstructionLabel"));
    topInstructionLabel->setWordWrap(true);
    // Plain text keeps Qt from reading a phrase that contains markup characters as rich text.
    topInstructionLabel->setTextFormat(Qt::PlainText);
    // Expanding lets the heading take the width left over, which keeps the cross at the far end of
    // the row.
    topInstructionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    topInstructionLabel->setText(heading);
    QPalette headingPalette = topInstructionLabel->palette();
    headingPalette.setColor(QPalette::WindowText, headingColour());
    topInstructionLabel->setPalette(headingPalette);
    topInstructionLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));

    crossButton = new NimbraExtendedUIButton(topStack);
    crossButton->setObjectName(QStringLiteral("crossButton"));
    crossButton->setFlat(true);
    crossButton->setCursor(Qt::PointingHandCursor);
    crossButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    auto *crossLayout = new QHBoxLayout(crossButton);
    crossLayout->setContentsMargins(0, 0, 0, 0);
    crossImage = new ImageView(
        AppAssetsConfiguration::bundleImage(QStringLiteral("remove")).at(QSizeF(crossSide, crossSide)), crossButton);
    crossImage->setObjectName(QStringLiteral("crossImage"));
    crossImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // The picture lies over the button, so without this attribute it would receive the clicks
    // meant for the button.
    crossImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    crossImage->setFixedHeight(crossSide);
    // The button's own size hint knows nothing of the picture it holds.
    crossButton->setMinimumHeight(crossSide);
    crossLayout->addWidget(crossImage);
    // Kept as a constraint so that updateBackView can collapse the picture to 0 and bring it back.
    crossImageWidth = LayoutConstraint::width(crossImage, crossSide, QStringLiteral("crossImageWidth"));
    // The call is virtual, so a subclass decides how its cross leaves the screen: the default
    // dismisses, an override may pop instead.
    connect(crossButton, &QPushButton::clicked, this, [this] { crossButtonClickAction(); });
    crossButton->setAccessibleName(ControlNames::close());
    topStack->addArrangedSubview(topInstructionLabel);
    topStack->addArrangedSubview(crossButton);
    root->addWidget(topStack);
    root->addSpacing(18);

    searchBar = new SearchBar(this);
    searchBar->setClearButtonName(ControlNames::clear());
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setFixedHeight(searchBarHeight);
    searchTextField = searchBar->searchTextField();
    ViewLayer *bar = searchBar->layer();
    bar->setBorderWidth(1);
    bar->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    searchBar->setBarTintColor(baseBackgroundColor.value_or(Qt::white));
    searchBar->setSearchIconColor(headingColour());
    searchTextField->setTextColor(headingColour());
    QColor placeholder = search.placeholderColour;
    // Applied to a copy of the list's colour; any alpha the list passed in is replaced by 30%.
    placeholder.setAlphaF(0.3f);
    searchTextField->setPlaceholderColor(placeholder);
    searchTextField->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
    searchBar->setPlaceholder(search.placeholder);
    setViewTag(searchTextField, search.tag);
    if (!search.accessibilityIdentifier.isEmpty())
        NimbraPro::setAccessibilityIdentifier(searchTextField, search.accessibilityIdentifier);
    setClearButtonTint(searchTextField, headingColour());
    connect(searchBar, &SearchBar::textDidChange, this, &CountryPickerViewController::searchTextChanged);
    // Enter in the search picks the one country it found.
    connect(searchBar, &SearchBar::searchButtonClicked, this, [this] {
        // Queued, so the row count is read after work already waiting on the main queue, and
        // selectRow, which may leave the screen, does not run inside the search bar's own signal.
        // With no match or with two, Enter does nothing.
        MainQueue::async(this, [this] {
            if (rowCount() == 1)
                selectRow(0);
        });
    });
    root->addWidget(searchBar);
    root->addSpacing(12);

    countryTableView = new TableView(this);
    countryTableView->setObjectName(QStringLiteral("countryTableView"));
    // Registered before the data source is set, since from then on the table may ask cellForRow
    // for a cell, and dequeuing needs the class to be known.
    registerRows(*countryTableView);
    countryTableView->setRowHeight(TableView::automaticDimension);
    QColor separator = dividerColour();
    separator.setAlphaF(0.5f);
    countryTableView->setSeparatorColor(separator);
    countryTableView->setBackgroundColor(baseBackgroundColor.value_or(Qt::white));
    countryTableView->setDataSource(this);
    countryTableView->setDelegate(this);
    // The stretch of 1 gives the table all the height that the heading and search rows leave.
    root->addWidget(countryTableView, 1);

    // Counterpart of headingTopSpace: it changes the bottom margin and keeps the other three, so
    // moving the list for the keyboard leaves the heading where it is.
    tableViewBottomSpace = LayoutConstraint::generic(
        this, TableBottomSpace, QStringLiteral("tableViewBottomSpace"), [root](double constant) {
            const QMargins margins = root->contentsMargins();
            root->setContentsMargins(margins.left(), margins.top(), margins.right(), int(constant));
        });

    m_topTap = new TapGestureRecognizer(topStack, [this](GestureRecognizer &) { topViewClick(); });
    alignTextToLanguageDirection(topInstructionLabel.data());
    alignTextToLanguageDirection(searchTextField.data());
}

void CountryPickerViewController::updateBackView(bool show)
{
    // Either branch sets the gap, the visibility and the picture width, so the method can be
    // called again with the other value. With an inset of 44, hiding the cross moves the top
    // margin from 84 to 124.
    headingTopSpace->setConstant(headingSpaceShown);
    isShowBackView = show;
    if (!show) {
        headingTopSpace->setConstant(headingSpaceHidden);
        crossButton->hide();
        crossImage->hide();
        crossImageWidth->setConstant(0);
        return;
    }
    crossButton->show();
    crossImage->show();
    // As a template the picture is drawn in the tint colour instead of its own, which lets it
    // follow themeColor.
    crossImage->setTemplate(true);
    crossImage->setTintColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    crossImageWidth->setConstant(crossSide);
}

void CountryPickerViewController::addFooter(bool presented)
{
    // A phone's page sheet loses its top gap after loading, which the larger offsets made up
    // for; the kit's picker keeps the whole window, so its strip sits where every step's does.
    Q_UNUSED(presented)
    footer = addPoweredByFooter(this, 55);
}

void CountryPickerViewController::crossButtonClickAction()
{
    dismiss(true);
}

void CountryPickerViewController::topViewClick()
{
    // Ends editing: the keyboard goes away with the focus.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void CountryPickerViewController::searchTextChanged(const QString &text)
{
    search(text);
    // From the first change on, the clear button has the divider colour in place of the heading
    // colour it was built with.
    setClearButtonTint(searchTextField, dividerColour());
}

void CountryPickerViewController::keyboardDidShowWithNotification(const QVariantMap &userInfo)
{
    fitSpaceToKeyboard(tableViewBottomSpace, userInfo);
}

void CountryPickerViewController::handleKeyboardWillHide()
{
    // Puts back the resting gap of 60, whatever value the keyboard's height had led to.
    tableViewBottomSpace->setConstant(TableBottomSpace);
}

void CountryPickerViewController::reloadTableOnMain()
{
    MainQueue::async(this, [this] {
        // The block runs later, when the table may already be deleted; the QPointer then reads
        // null and the reload is skipped.
        if (countryTableView)
            countryTableView->reloadData();
    });
}

void CountryPickerViewController::clearSearch()
{
    if (searchBar) {
        // Blocks textDidChange, which would lead to a second search through searchTextChanged. The
        // explicit call below does the reset instead, and does it even when the field was already
        // empty and no change would be signalled.
        const QSignalBlocker blocker(searchBar);
        searchBar->setText(QString());
    }
    search(QString());
}

void CountryPickerViewController::borrowStatusRole(VerificationStatusDelegate *borrower)
{
    // Pair this with returnStatusRole: the loan stays in m_statusLoan until it is handed back
    // there.
    m_statusLoan.take(borrower);
}

void CountryPickerViewController::returnStatusRole()
{
    m_statusLoan.handBack();
}

void CountryPickerViewController::passStatusBelow(const VerificationStatusModelPtr &status)
{
    // Nobody below takes statuses: routed here, on the stack that presented the list.
    passStatusBelowSheet(this, m_statusLoan, m_statusRouting, status,
        [this] { return qobject_cast<NavigationController *>(presentingViewController()); });
}

// --- Table ------------------------------------------------------------------------

int CountryPickerViewController::numberOfRows(TableView *, int) const
{
    return rowCount();
}

TableViewCell *CountryPickerViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<SelectCountryTableViewCell>(rowReuseIdentifier(), indexPath);
    Q_ASSERT(cell);
    // Q_ASSERT vanishes in builds without debug checks, so a failed dequeue still has to give the
    // table a cell: a plain, empty one.
    if (!cell)
        return new TableViewCell;
    // Set again at each request, so a reused cell takes the screen's present width after a resize
    // and reload.
    cell->buttonWidth->setConstant(width());
    // A reused cell still carries the index path of the row it showed before. Without rewriting
    // it, a tap on its button would choose that earlier row.
    cell->delegate = this;
    cell->indexPath = indexPath;
    // A reload follows each search on the main queue; a row asked for in between is empty.
    if (indexPath.row >= 0 && indexPath.row < rowCount())
        configureRow(*cell, indexPath.row);
    return cell;
}

void CountryPickerViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    if (selectsOnRowTap())
        selectRow(indexPath.row);
}

void CountryPickerViewController::countryButtonTapped(const IndexPath &indexPath)
{
    // Not subject to selectsOnRowTap, so a list that turns row taps off is still chosen from here.
    // The index is passed on unchecked; selectRow must cope with a row that a search has since
    // removed.
    selectRow(indexPath.row);
}

// --- Lifecycle ----------------------------------------------------------------------

void CountryPickerViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Observed while shown, so the list follows the keyboard again when the screen reappears.
    observeKeyboard(
        this, [this](const QVariantMap &userInfo) { keyboardDidShowWithNotification(userInfo); },
        [this] { handleKeyboardWillHide(); });
}

void CountryPickerViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Ends what viewWillAppear began, so a covered screen does not move its list for a keyboard
    // raised elsewhere.
    stopObservingKeyboard(this);
}

void CountryPickerViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // Before the first real layout the bar has an empty size and rounding is left out; later
    // passes apply it again as the size changes.
    if (searchBar && !laidOutBounds(searchBar).isEmpty())
        setCornerRadius(searchBar, appCornerRadius);
}

} // namespace NimbraPro
