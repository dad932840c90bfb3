/*
 * Runs the language screen: it builds the views in code, draws the rows from the view model's
 * filtered list and passes search text and taps back to it. The view model answers through
 * outputs, one that redraws the table and one that closes the screen. viewDidLoad has to build the
 * views before it styles them, and bind the outputs before it asks for the languages.
 * isLanguageSelect is cleared on each appearance and set when a row is tapped; on disappearance it
 * decides whether the opener is told that the screen closed.
 */
#include "SelectLanguageScreenViewController.h"

#include "LanguageSelectionDelegate.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/ControlNames.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

constexpr int searchBarHeight = 48;
constexpr int crossSide = 28;

// Falls back to #0D1428 when no heading colour is configured. The heading, the search text, its
// placeholder and the search icon share it, so they change together.
QColor headingColour()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

} // namespace

QColor languageSearchTintColor()
{
    return darkModeEnabled ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x27, 0x24, 0x62);
}

SelectLanguageScreenViewController::SelectLanguageScreenViewController(
    std::unique_ptr<SelectLanguageScreenViewModel> viewModel, QWidget *parent)
    : ViewController(parent)
    , viewModel(std::move(viewModel))
{
    // Escape takes the same path as a tap on the cross, so both ways out end in viewWillDisappear.
    KeyboardCover::setEscapeAction(this, [this] { crossButtonClickAction(); });
    setObjectName(QLatin1String(ScreenId));
}

SelectLanguageScreenViewController::~SelectLanguageScreenViewController()
{
    // The table is a child widget, which QWidget's destructor deletes only after this class's own
    // part is gone. Taking the screen out as data source and delegate first keeps the table from
    // calling into a half-destroyed object.
    NotificationCenter::defaultCenter().removeObservers(this);
    if (languageTableView) {
        languageTableView->setDataSource(nullptr);
        languageTableView->setDelegate(nullptr);
    }
}

// --- Views ------------------------------------------------------------------------

void SelectLanguageScreenViewController::buildViews()
{
    auto *root = new QVBoxLayout(this);
    // The bottom margin is the space under the list. It starts at 60 and is later changed through
    // tableViewBottomSpace, while the other three margins stay as set here.
    root->setContentsMargins(20, safeAreaInsets().top() + 12, 20, int(TableBottomSpace));
    root->setSpacing(0);

    topStack = new StackView(StackView::Axis::Horizontal, this);
    topStack->setObjectName(QStringLiteral("topStack"));
    topStack->setSpacing(12);
    topStack->setAlignment(StackView::Alignment::Center);
    topInstructionLabel = new QLabel(topStack);
    topInstructionLabel->setObjectName(QStringLiteral("topInstructionLabel"));
    topInstructionLabel->setWordWrap(true);
    topInstructionLabel->setTextFormat(Qt::PlainText);
    topInstructionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    crossImage = new ImageView(
        AppAssetsConfiguration::bundleImage(QStringLiteral("remove")).at(QSizeF(crossSide, crossSide)), topStack);
    crossImage->setObjectName(QStringLiteral("crossImage"));
    crossImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    crossImage->setFixedSize(crossSide, crossSide);
    crossImage->setCursor(Qt::PointingHandCursor);
    NimbraPro::setAccessibilityIdentifier(crossImage, QStringLiteral("languageCloseButton"));
    topStack->addArrangedSubview(topInstructionLabel);
    topStack->addArrangedSubview(crossImage);
    root->addWidget(topStack);
    root->addSpacing(18);

    searchBar = new SearchBar(this);
    searchBar->setClearButtonName(ControlNames::clear());
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setFixedHeight(searchBarHeight);
    // The field belongs to the search bar; this is a shortcut to it, and styleSearchBar relies on
    // it being set.
    searchTextField = searchBar->searchTextField();
    root->addWidget(searchBar);
    root->addSpacing(12);

    languageTableView = new TableView(this);
    languageTableView->setObjectName(QStringLiteral("languageTableView"));
    languageTableView->registerCell<LanguageTableViewCell>(QLatin1String(LanguageTableViewCell::ReuseIdentifier));
    languageTableView->setRowHeight(TableView::automaticDimension);
    languageTableView->setDataSource(this);
    languageTableView->setDelegate(this);
    // The stretch of 1 gives the table all the height that the heading and the search bar leave
    // over, so a larger bottom margin shrinks the list and nothing else.
    root->addWidget(languageTableView, 1);

    // Stands in for a real layout constraint: a new constant is written into the root layout's
    // bottom margin, cut to a whole number, so 60.0 becomes 60. The other margins are read back
    // first because setContentsMargins replaces all four.
    tableViewBottomSpace = LayoutConstraint::generic(
        this, TableBottomSpace, QStringLiteral("tableViewBottomSpace"), [root](double constant) {
            const QMargins margins = root->contentsMargins();
            root->setContentsMargins(margins.left(), margins.top(), margins.right(), int(constant));
        });
}

void SelectLanguageScreenViewController::styleSearchBar()
{
    ViewLayer *bar = searchBar->layer();
    bar->setBorderWidth(1);
    bar->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    searchBar->setBarTintColor(baseBackgroundColor.value_or(Qt::white));
    searchBar->setSearchIconColor(headingColour());

    searchTextField->setTextColor(headingColour());
    // A copy of the heading colour at 30 % opacity, so the placeholder reads as a paler version of
    // typed text.
    QColor placeholder = headingColour();
    placeholder.setAlphaF(0.3f);
    searchTextField->setPlaceholderColor(placeholder);
    searchTextField->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
    searchBar->setPlaceholder(phraseText(QStringLiteral("2162")));
    setViewTag(searchTextField, SearchFieldTag);
    NimbraPro::setAccessibilityIdentifier(searchTextField, QStringLiteral("languageSearchField"));
    // The kit's own clear image (a ring with a cross), which keeps its cross when tinted.
    if (auto *clear = searchTextField->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        // The action is looked up by the object name Qt gives a line edit's clear button. If the
        // action or the image cannot be found, the icon stays as it was.
        const QImage remove = AppAssetsConfiguration::bundleImage(QStringLiteral("remove")).value_or(QImage());
        if (!remove.isNull())
            clear->setIcon(QIcon(QPixmap::fromImage(remove)));
    }
    // This tint holds until the first edit; from then on searchTextChanged applies
    // languageSearchTintColor() instead.
    setClearButtonTint(searchTextField, headingColour());
    connect(searchBar, &SearchBar::textDidChange, this, &SelectLanguageScreenViewController::searchTextChanged);
}

void SelectLanguageScreenViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    buildViews();
    // A screen shown without a navigation controller has no bar to hide, hence the check.
    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    setBackgroundColor(baseBackgroundColor.value_or(Qt::white));

    styleSearchBar();

    topInstructionLabel->setText(phraseText(QStringLiteral("2320")));
    QPalette heading = topInstructionLabel->palette();
    heading.setColor(QPalette::WindowText, headingColour());
    topInstructionLabel->setPalette(heading);
    topInstructionLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));

    // A tap on the heading row ends editing, which gives the user a way to put the keyboard away
    // without leaving the screen.
    m_topTap = new TapGestureRecognizer(topStack, [this](GestureRecognizer &) { topViewClick(); });
    alignTextToLanguageDirection(topInstructionLabel);
    alignTextToLanguageDirection(searchTextField.data());

    // As a template the image is drawn in the tint colour rather than its own, so the cross
    // follows the theme colour, or #539FF9 when none is set.
    crossImage->setTemplate(true);
    crossImage->setTintColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    NimbraPro::setUserInteractionEnabled(crossImage, true);
    m_crossTap = new TapGestureRecognizer(crossImage, [this](GestureRecognizer &) { crossButtonClickAction(); });
    // The cross is only an image, so its role and name have to be given by hand for assistive
    // tools to present it as a button.
    Accessibility::setRole(crossImage, QAccessible::Button);
    crossImage->setAccessibleName(ControlNames::close());

    languageTableView->setSeparatorColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    languageTableView->setBackgroundColor(baseBackgroundColor.value_or(Qt::white));

    if (viewModel) {
        // The binding comes before loadLanguages because that call emits reloadData itself; with
        // no listener yet, the first fill of the table would be missed.
        bindSceneOutput(
            *viewModel, this, [](SelectLanguageScreenViewController &screen, SelectLanguageScreenOutput output) {
                screen.handleOutput(output);
            });
        viewModel->loadLanguages();
    }
}

void SelectLanguageScreenViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // Layout can run before the bar has a size, so the rounding waits for a pass in which its
    // bounds are not empty.
    if (searchBar && !laidOutBounds(searchBar).isEmpty())
        setCornerRadius(searchBar, appCornerRadius);
}

// --- Outputs and actions ------------------------------------------------------------

void SelectLanguageScreenViewController::handleOutput(SelectLanguageScreenOutput output)
{
    switch (output) {
    case SelectLanguageScreenOutput::reloadData:
        // The reload is queued rather than run inside the view model's call. When it runs, the
        // table reads the filtered list as it is then, so after two quick edits both reloads show
        // the result of the second.
        MainQueue::async(this, [this] {
            if (languageTableView)
                languageTableView->reloadData();
        });
        break;
    // Arrives after the opener has received the language. choose() has set isLanguageSelect by
    // then, so viewWillDisappear does not also report a close.
    case SelectLanguageScreenOutput::dismissSelf:
        dismiss(true);
        break;
    }
}

// Leaves isLanguageSelect alone: while it is still false, viewWillDisappear tells the opener that
// the screen closed without a choice.
void SelectLanguageScreenViewController::crossButtonClickAction()
{
    dismiss(true);
}

void SelectLanguageScreenViewController::topViewClick()
{
    // Ends editing: the keyboard goes away with the focus.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void SelectLanguageScreenViewController::searchTextChanged(const QString &text)
{
    // The table is not touched here; the view model refilters and its reloadData output brings the
    // new rows.
    if (viewModel)
        viewModel->searchLanguages(text);
    setClearButtonTint(searchTextField, languageSearchTintColor());
}

void SelectLanguageScreenViewController::keyboardDidShowWithNotification(const QVariantMap &userInfo)
{
    fitSpaceToKeyboard(tableViewBottomSpace, userInfo);
}

void SelectLanguageScreenViewController::handleKeyboardWillHide()
{
    // Returns to the 60 that buildViews started with, whatever the keyboard had made of it.
    tableViewBottomSpace->setConstant(TableBottomSpace);
}

// --- Table ------------------------------------------------------------------------

int SelectLanguageScreenViewController::numberOfRows(TableView *, int) const
{
    // Without a view model there are no rows, which is why cellForRow can use viewModel without a
    // check of its own.
    return viewModel ? int(viewModel->filteredLanguagesList().size()) : 0;
}

TableViewCell *SelectLanguageScreenViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<LanguageTableViewCell>(
        QLatin1String(LanguageTableViewCell::ReuseIdentifier), indexPath);
    // The assertion stops a debug build when no cell of the registered type comes back; a release
    // build carries on with a blank cell.
    Q_ASSERT(cell);
    if (!cell)
        return new TableViewCell;
    // Set on each dequeue rather than once, so a row drawn after a resize gets the screen's
    // current width.
    cell->widthButton->setConstant(width());
    const std::vector<LanguageModelPtr> &languages = viewModel->filteredLanguagesList();
    // The filter can shrink the list before the queued reload runs. If 12 rows have become 3 and
    // the table still asks for row 7, the cell is returned without being configured instead of
    // reading past the end.
    if (indexPath.row >= 0 && indexPath.row < int(languages.size()))
        cell->configure(languages.at(size_t(indexPath.row)));
    // Cells are recycled, so both are set each time; a stale index path would make the button
    // report the row the cell showed before.
    cell->delegate = this;
    cell->indexPath = indexPath;
    return cell;
}

// A row can be chosen through the table's own selection or through the select button that spans
// it; both go through choose() and so behave alike.
void SelectLanguageScreenViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    choose(indexPath);
}

void SelectLanguageScreenViewController::languageButtonTapped(const IndexPath &indexPath)
{
    choose(indexPath);
}

void SelectLanguageScreenViewController::choose(const IndexPath &indexPath)
{
    // Set before the view model is called, because selectLanguage can emit dismissSelf within that
    // call, and viewWillDisappear reads this flag.
    isLanguageSelect = true;
    if (viewModel)
        viewModel->selectLanguage(indexPath.row);
}

// --- Lifecycle ----------------------------------------------------------------------

void SelectLanguageScreenViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    isLanguageSelect = false;
    // The order matters: the previous id is saved before the current one is overwritten, and the
    // log is sent while currentScreenId and screenOpenTime still hold the values from before this
    // screen appeared.
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = QLatin1String(ScreenId);
    screenOpenTime = Clock::nowMs();
    // Observed while shown, so the screen follows the keyboard again when it reappears.
    observeKeyboard(
        this, [this](const QVariantMap &userInfo) { keyboardDidShowWithNotification(userInfo); },
        [this] { handleKeyboardWillHide(); });
}

void SelectLanguageScreenViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // A choice has its own call, languageSelected, so the close is reported only when no row was
    // tapped. delegate() returns null once the opener is gone.
    if (!isLanguageSelect && viewModel) {
        if (LanguageSelectionDelegate *opener = viewModel->delegate())
            opener->languageScreenClosed();
    }
    // Pairs with observeKeyboard in viewWillAppear, so a hidden screen does not react to another
    // screen's keyboard.
    stopObservingKeyboard(this);
}

} // namespace NimbraPro
