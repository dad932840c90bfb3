/*
 * Shows the chosen options of a multi-select question as chips packed into rows, and passes taps
 * to the screen and removals to the view model. configure drives the work: it stores the question,
 * makes the chips, orders them through arrangeInRows, then swaps in the left-aligned layout and
 * works out the height of the box. tagCells holds the ordered chips, and the collection's count,
 * cells and sizes are read from it alone, so it has to be rebuilt before a reload can show a new
 * answer. A changed height makes the view model reload the table, which can lead back into
 * configure.
 */
#include "MultiSelectionTableViewCell.h"

#include "EDDServiceViewModel.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/CollectionViewFlowLayout.h"
#include "NimbraPro/uikit/NimbraExtendedUIImageView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <numeric>

namespace NimbraPro {

namespace {

constexpr int ArrowSide = 16;

QColor stroke()
{
    return strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9));
}

} // namespace

// --- row order ---------------------------------------------------------------------------

void RowInformation::append(int cell, double cellWidth)
{
    // Both lists grow together, so cellWidths at a position belongs to the cell at the same
    // position; the row width is then worked out afresh from them.
    cells.append(cell);
    cellWidths.append(cellWidth);
    updateWidth();
}

void RowInformation::updateWidth()
{
    if (cells.isEmpty()) {
        width = 0;
        return;
    }
    double sum = 0;
    for (double cellWidth : std::as_const(cellWidths))
        sum += cellWidth;
    // A row has one gap fewer than it has cells: widths 200 and 100 with a spacing of 10 give 300
    // + 1 × 10 = 310. The early return above keeps an empty row from getting a negative gap.
    width = sum + double(cells.size() - 1) * spacing;
}

// Example: widths 100, 200 and 150, a maximum of 320 and a spacing of 10. Sorted by width the
// positions are 1, 2, 0. The 200 opens a row; the 150 would need 360 and opens a second one; the
// 100 needs 310 and joins the first. The result is 1, 0, 2.
QList<int> arrangeInRows(const QList<double> &widths, double maxWidth, double spacing)
{
    QList<int> sorted(widths.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // Positions are sorted, not the widths themselves, so the result can be applied to the
    // caller's own list.
    std::stable_sort(
        sorted.begin(), sorted.end(), [&widths](int left, int right) { return widths.at(left) > widths.at(right); });
    std::vector<RowInformation> rows;
    for (int cell : std::as_const(sorted)) {
        const double cellWidth = widths.at(cell);
        // A row gets its first cell as soon as it is made, so a candidate is never empty here and
        // exactly one more gap is due. The comparison is strict: a cell that would fill the row to
        // exactly maxWidth goes elsewhere.
        auto row = std::find_if(rows.begin(), rows.end(),
            [&](const RowInformation &candidate) { return maxWidth > cellWidth + candidate.width + spacing; });
        if (row != rows.end()) {
            row->append(cell, cellWidth);
            continue;
        }
        // A cell wider than the maximum still opens its own row.
        rows.emplace_back(spacing);
        rows.back().append(cell, cellWidth);
    }
    QList<int> order;
    order.reserve(widths.size());
    for (const RowInformation &row : rows)
        order.append(row.cells);
    return order;
}

QList<CollectionViewCell *> arrangeInRows(
    const QList<CollectionViewCell *> &cells, double maxWidth, CollectionView *collectionView)
{
    double spacing = 0;
    if (collectionView) {
        if (auto flow = std::dynamic_pointer_cast<CollectionViewFlowLayout>(collectionView->collectionViewLayout()))
            spacing = flow->minimumInteritemSpacing;
    }
    QList<double> widths;
    widths.reserve(cells.size());
    // A null cell counts as width 0 instead of being dropped, so widths and cells keep the same
    // positions and the result has as many entries as the input.
    for (const CollectionViewCell *cell : cells)
        widths.append(cell ? double(cell->sizeHint().width()) : 0.0);
    QList<CollectionViewCell *> arranged;
    arranged.reserve(cells.size());
    for (int index : arrangeInRows(widths, maxWidth, spacing))
        arranged.append(cells.at(index));
    return arranged;
}

// --- the cell ----------------------------------------------------------------------------

MultiSelectionTableViewCell::MultiSelectionTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
    , layoutF(std::make_shared<LeftAlignedCollectionViewFlowLayout>())
{
    auto *box = new NimbraExtendedUIView(contentView());
    tagsTopView = box;
    tagsTopView->setObjectName(QStringLiteral("tagsTopView"));
    auto *boxLayout = new QHBoxLayout(tagsTopView);
    boxLayout->setContentsMargins(6, 0, 10, 0);
    boxLayout->setSpacing(4);

    multiSelectionView = new QWidget(tagsTopView);
    multiSelectionView->setObjectName(QStringLiteral("multiSelectionView"));
    auto *holder = new QVBoxLayout(multiSelectionView);
    holder->setContentsMargins(0, 0, 0, 0);
    filtersCollectionView = new CollectionView(multiSelectionView);
    filtersCollectionView->setObjectName(QStringLiteral("filtersCollectionView"));
    filtersCollectionView->registerCell<TagCollectionViewCell>(QStringLiteral("default"));
    holder->addWidget(filtersCollectionView);
    // The box starts at the one-line height; setTagAreaHeight later moves this constraint between
    // the two heights.
    heightForCollectionTopView
        = LayoutConstraint::height(tagsTopView, OneLineHeight, QStringLiteral("heightForCollectionTopView"));

    lblSelectOptions = new QLabel(tagsTopView);
    lblSelectOptions->setObjectName(QStringLiteral("lblSelectOptions"));
    lblSelectOptions->setText(QCoreApplication::translate("Nimbra", "Select options"));
    dropDownArrow = new NimbraExtendedUIImageView(tagsTopView);
    dropDownArrow->setObjectName(QStringLiteral("dropDownArrow"));
    dropDownArrow->setFixedSize(ArrowSide, ArrowSide);
    dropDownArrow->setImage(downArrowImage.at(QSizeF(ArrowSide, ArrowSide)));
    boxLayout->addWidget(multiSelectionView, 1);
    boxLayout->addWidget(lblSelectOptions, 1);
    boxLayout->addWidget(dropDownArrow);
    inputLayout()->addWidget(tagsTopView);

    // Qt mirrors a horizontal layout under a right-to-left direction. Setting the direction here
    // keeps the arrow at the right end and the chips running from the left in those languages too.
    if (isRightToLeftLanguageSelected()) {
        tagsTopView->setLayoutDirection(Qt::LeftToRight);
        filtersCollectionView->setLayoutDirection(Qt::LeftToRight);
    }
    // The box and the chips' area both open the picker; a chip's cross keeps its own action.
    new TapGestureRecognizer(tagsTopView, [this](GestureRecognizer &) { openOptionPicker(); });
    Accessibility::setRole(tagsTopView, QAccessible::ComboBox);
    connect(filtersCollectionView, &CollectionView::emptyAreaTapped, this, [this] { openOptionPicker(); });
}

// Qt deletes child widgets in the base class destructor, after this part of the object is gone.
// The collection and the chips therefore drop their pointers to the cell first, so that none of
// them calls back into it while being torn down.
MultiSelectionTableViewCell::~MultiSelectionTableViewCell()
{
    if (filtersCollectionView) {
        filtersCollectionView->setDataSource(nullptr);
        filtersCollectionView->setDelegate(nullptr);
    }
    for (TagCollectionViewCell *chip : std::as_const(tagCells))
        chip->delegate = nullptr;
}

// Can run again on the same cell for another question, so it resets the error label, the width sum
// and the links before it fills anything in. picker, model and row are what later taps and
// removals work with.
void MultiSelectionTableViewCell::configure(
    const QuestionModel &question, EDDServiceViewModel *model, MultiSelectionDelegate *picker, const IndexPath &row)
{
    errorMessageLabel->hide();
    totalWidth = 0;
    delegate = picker;
    indexPath = row;
    viewModel = model;
    filtersCollectionView->setDelegate(this);
    filtersCollectionView->setDataSource(this);
    // Has to be set before buildTagCells, which reads the selected options from it.
    questionObjc = question;
    // A plain flow layout while the chips are made: the row order reads its spacing (10).
    filtersCollectionView->setCollectionViewLayout(std::make_shared<CollectionViewFlowLayout>());
    buildTagCells();

    layoutF->minimumInteritemSpacing = 10;
    layoutF->minimumLineSpacing = 10;
    layoutF->sectionInset = QMarginsF(10, 10, 10, 10);
    setCornerRadius(tagsTopView, 20);
    if (iconColor) {
        dropDownArrow->setImage(downArrowImage.at(QSizeF(ArrowSide, ArrowSide)));
        dropDownArrow->setTemplate(true);
        dropDownArrow->setTintColor(*iconColor);
    }
    ViewLayer *box = ViewLayer::of(tagsTopView);
    box->setBorderWidth(1);
    box->setBorderColor(stroke());
    setWindowTextColourIfChanged(questionTitleLabel, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    setWindowTextColourIfChanged(lblSelectOptions, QColor(Qt::lightGray));
    questionTitleLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    lblSelectOptions->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    // The plain name: no "*", also for a required question.
    questionTitleLabel->setText(question.questionName.value_or(QString()).toHtmlEscaped());
    setDescriptionImage(question);
    setDescription(question);

    // The chips are in their final order by now, so the left-aligned layout only has to place them
    // one after the other. The reload makes the collection ask for them again under this layout.
    filtersCollectionView->setCollectionViewLayout(layoutF);
    filtersCollectionView->reloadData();
    updateTagAreaHeight();
    // The error state appears only while the page is being validated and only for a required
    // question. A missing list of selected options counts as unanswered, just like an empty one.
    if (PageRulesManager::shared().isValidationCheck && question.isRequired.value_or(false))
        showValidationState(question.selectedOptions && !question.selectedOptions->isEmpty());
}

// Options without a name get no chip, so there can be fewer chips than selected options. With no
// names at all the chip area is hidden, which leaves its share of the box to the "Select options"
// label.
void MultiSelectionTableViewCell::buildTagCells()
{
    QStringList names;
    if (questionObjc && questionObjc->selectedOptions) {
        for (const Option &option : std::as_const(*questionObjc->selectedOptions)) {
            if (option.name)
                names.append(*option.name);
        }
    }
    multiSelectionView->setVisible(!names.isEmpty());
    const QList<TagCollectionViewCell *> made = makeTagCells(names);
    // arrangeInRows works on the base cell type, hence this copy. The cast back below holds
    // because each element came from makeTagCells.
    QList<CollectionViewCell *> cells(made.cbegin(), made.cend());
    tagCells.clear();
    // Rows are packed against the width of the device, while updateTagAreaHeight compares with the
    // width of the collection itself.
    for (CollectionViewCell *cell : arrangeInRows(cells, DeviceProfile::current().width, filtersCollectionView))
        tagCells.append(static_cast<TagCollectionViewCell *>(cell));
    filtersCollectionView->reloadData();
}

QList<TagCollectionViewCell *> MultiSelectionTableViewCell::makeTagCells(const QStringList &names)
{
    QList<TagCollectionViewCell *> chips;
    for (int index = 0; index < names.size(); ++index) {
        const IndexPath path { 0, index };
        auto *chip = filtersCollectionView->dequeueReusableCell<TagCollectionViewCell>(QStringLiteral("default"), path);
        // Only chips are registered under that identifier.
        Q_ASSERT(chip);
        // Q_ASSERT does nothing in a release build, so a null chip is also skipped here rather
        // than dereferenced.
        if (!chip)
            continue;
        configureTagCell(*chip, names.at(index), path);
        chips.append(chip);
    }
    return chips;
}

void MultiSelectionTableViewCell::configureTagCell(
    TagCollectionViewCell &cell, const QString &name, const IndexPath &path)
{
    cell.delegate = this;
    // This is the position among the names, before arrangeInRows changes the order, so it can
    // differ from the place where the chip is shown. removeTag works by the option's name and does
    // not depend on it.
    cell.indexPath = path;
    cell.optionValue = name;
    cell.backView->setBackgroundColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    setWindowTextColourIfChanged(cell.titleLabel, primaryButtonTextColor.value_or(Qt::white));
    cell.titleLabel->setText(name);
    cell.crossButton->setStyleSheet(QStringLiteral("color: black;"));
}

// Adds 10 for each chip and compares the sum with the collection's width. Chips of 90, 120 and 80
// give 100 + 130 + 90 = 320: a width of 300 leads to the wrapped height of 100, a width of 340 to
// the one-line height of 55, and a width of exactly 320 leaves the height as it is.
void MultiSelectionTableViewCell::updateTagAreaHeight()
{
    totalWidth = 0;
    lblSelectOptions->setVisible(tagCells.isEmpty());
    for (const TagCollectionViewCell *chip : std::as_const(tagCells))
        totalWidth += chip->sizeHint().width() + 10;
    const int available = filtersCollectionView->width();
    if (totalWidth > available) {
        setTagAreaHeight(WrappedHeight);
    } else if (totalWidth < available) {
        // The shrinking is queued and so runs after configure has returned; the cell may be gone
        // by then, which the QPointer detects.
        QPointer<MultiSelectionTableViewCell> self = this;
        MainQueue::async(this, [self] {
            if (self)
                self->setTagAreaHeight(OneLineHeight);
        });
    }
}

// The heights passed in are the two class constants, so comparing doubles exactly is enough.
void MultiSelectionTableViewCell::setTagAreaHeight(double height)
{
    // Only a change asks for a reload, so the table settles after one.
    if (heightForCollectionTopView->constant() == height)
        return;
    heightForCollectionTopView->setConstant(height);
    if (viewModel)
        viewModel->reloadTableView();
}

// Both outcomes set the label and the border colour, so a call with true fully undoes an earlier
// call with false.
void MultiSelectionTableViewCell::showValidationState(bool isValid)
{
    setCornerRadius(tagsTopView, 20);
    ViewLayer *box = ViewLayer::of(tagsTopView);
    box->setBorderWidth(1);
    if (isValid) {
        errorMessageLabel->hide();
        box->setBorderColor(stroke());
        return;
    }
    errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
    errorMessageLabel->show();
    box->setBorderColor(Qt::red);
}

// Does nothing when the delegate is gone or when the cell has not yet been given a row.
void MultiSelectionTableViewCell::openOptionPicker()
{
    if (MultiSelectionDelegate *picker = delegate.get(); picker && indexPath)
        picker->showMultipleOptions(*indexPath);
}

// Finds the option by its name and stops at the first match, so of two options with the same name
// the earlier one is removed. An option without a name never matches. The chip stays in tagCells
// until the cell is configured again.
void MultiSelectionTableViewCell::removeTag(const QString &optionValue)
{
    if (!questionObjc || !questionObjc->selectedOptions || !viewModel)
        return;
    for (const Option &option : std::as_const(*questionObjc->selectedOptions)) {
        if (option.name == optionValue) {
            const QuestionModel question = *questionObjc;
            viewModel->removeSelectedOption(option, question);
            return;
        }
    }
}

int MultiSelectionTableViewCell::numberOfItems(CollectionView *, int) const
{
    return int(tagCells.size());
}

CollectionViewCell *MultiSelectionTableViewCell::cellForItem(CollectionView *, const IndexPath &path)
{
    // Hands out the chips already made rather than dequeuing new ones. A row outside the list
    // gives null.
    return path.row >= 0 && path.row < tagCells.size() ? tagCells.at(path.row) : nullptr;
}

QSizeF MultiSelectionTableViewCell::sizeForItem(CollectionView *, const IndexPath &path)
{
    if (path.row < 0 || path.row >= tagCells.size())
        return {};
    // The same size hint that arrangeInRows measured, so the shown widths agree with the ones the
    // order was worked out from.
    return tagCells.at(path.row)->sizeHint();
}

void MultiSelectionTableViewCell::didSelectItem(CollectionView *collectionView, const IndexPath &path)
{
    // A tap on a chip (not on its cross) opens the picker like the rest of the area.
    collectionView->deselectItem(path);
    openOptionPicker();
}

} // namespace NimbraPro
