/*
 * Shows the current service's document types as an inner table inside a single row of the outer
 * list. A call to configure stores the view model, reloads the inner table and sets its height to
 * fit every row. No types are kept here: the row count, the height and each cell read them afresh
 * from the shared service, so configure has to run again when their number changes. A tap on an
 * inner row returns through supportedTypeSelected and is passed to the view model by index.
 */
#include "SupportedTypesScreenTableViewCell.h"

#include "SupportedDocumentsListViewModelImpl.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

namespace {

// Returns a reference into the service and copies nothing, so it holds only while the service and
// its vector stay unchanged. The static empty vector gives callers something to refer to when
// there is no view model or service.
const std::vector<SupportedTypesModel> &typesOf(const SupportedDocumentsListViewModelImpl *viewModel)
{
    static const std::vector<SupportedTypesModel> none;
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return viewModel && service ? service->supportedTypes : none;
}

} // namespace

SupportedTypesScreenTableViewCell::SupportedTypesScreenTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *column = new QVBoxLayout(contentView());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tableViewTopView = new QWidget(contentView());
    tableViewTopView->setObjectName(QStringLiteral("tableViewTopView"));
    tableViewTopView->setFixedHeight(8);
    tableView = new TableView(contentView());
    tableView->setObjectName(QStringLiteral("innerTableView"));
    tableView->registerCell<VerificationTypesTableViewCell>(
        QLatin1String(VerificationTypesTableViewCell::ReuseIdentifier));
    tableView->setRowHeight(TypeRowHeight);
    tableView->setSeparatorsVisible(false);
    // The table is made as high as its content, so it has nothing to scroll.
    tableView->setScrollEnabled(false);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    // The height is 0 until configure knows the number of types.
    tableViewHeight = LayoutConstraint::height(tableView, 0, QStringLiteral("tableViewHeight"));
    column->addWidget(tableViewTopView);
    column->addWidget(tableView);
}

// The inner table is a child widget, destroyed by the QWidget base after this class's own part is
// gone. Detaching it first keeps it from calling back into a half-destroyed data source or
// delegate.
SupportedTypesScreenTableViewCell::~SupportedTypesScreenTableViewCell()
{
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

// The view model is stored first because the reload and contentHeight both go through it to reach
// the types.
void SupportedTypesScreenTableViewCell::configure(SupportedDocumentsListViewModelImpl *model)
{
    viewModel = model;
    tableView->reloadData();
    tableViewHeight->setConstant(contentHeight());
    LayoutConstraint::relayout(tableView);
}

// Three types give 3 × 67 = 201.
int SupportedTypesScreenTableViewCell::contentHeight() const
{
    return int(typesOf(viewModel).size()) * TypeRowHeight;
}

int SupportedTypesScreenTableViewCell::numberOfRows(TableView *, int) const
{
    return int(typesOf(viewModel).size());
}

TableViewCell *SupportedTypesScreenTableViewCell::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *row = table->dequeueReusableCell<VerificationTypesTableViewCell>(
        QLatin1String(VerificationTypesTableViewCell::ReuseIdentifier), indexPath);
    Q_ASSERT(row);
    // Where assertions are compiled out, a failed dequeue still yields a blank cell and not a null
    // pointer.
    if (!row)
        return new TableViewCell;
    const std::vector<SupportedTypesModel> &types = typesOf(viewModel);
    // An index beyond the current types returns the row as dequeued, without filling it in.
    if (indexPath.row < 0 || indexPath.row >= int(types.size()))
        return row;
    const SupportedTypesModel &type = types[size_t(indexPath.row)];
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    // Both document services count as one kind here.
    const bool isDocumentService
        = service && (service->service == ServiceType::document || service->service == ServiceType::documentTwo);
    const DocumentType documentType = documentTypeFromString(type.supportedTypeText);

    row->buttonSupportedType->show();
    row->indexPath = indexPath;
    row->delegate = this;
    if (iconColor)
        row->iconImage->setTintColor(*iconColor);
    row->arrowButton->show();
    row->arrowButton->setTemplate(true);
    row->arrowButton->setTintColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    row->updateDocumentSidesLabel(type, isDocumentService, documentType == DocumentType::passport);
    row->leadingConstraintForLabel->setConstant(8);
    // A right-to-left language points the arrow the other way.
    if (isRightToLeftLanguageSelected() && !row->property("arrowMirrored").toBool()) {
        row->arrowButton->setImage(row->arrowButton->image().mirrored(true, false));
        // Rows are reused, and mirroring a second time would turn the arrow back, so the row
        // remembers that it was done.
        row->setProperty("arrowMirrored", true);
    }
    row->configure(type);
    // The row number keeps the identifiers distinct, as in "supportedTypeTextLabel0".
    NimbraPro::setAccessibilityIdentifier(
        row->typeLabel, QStringLiteral("supportedTypeTextLabel") + QString::number(indexPath.row));
    return row;
}

// The index needs no check here, since selectSupportedType ignores a row out of range.
void SupportedTypesScreenTableViewCell::supportedTypeSelected(const IndexPath &indexPath)
{
    if (viewModel)
        viewModel->selectSupportedType(indexPath.row);
}

} // namespace NimbraPro
