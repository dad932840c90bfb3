#pragma once

#include "VerificationRequirementsViewModelImpl.h"

#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>
#include <optional>

class QLabel;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class NimbraExtendedUIView;

// One service of the requirements overview: a check mark, the service's title and its line,
// and for a service that takes documents an arrow and, while the section is open, the list of
// the document types it accepts (for information: the rows cannot be chosen here).
class VerificationSectionTableViewCell : public TableViewCell, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "VerificationSectionTableViewCell";

    explicit VerificationSectionTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<NimbraExtendedUIView> sectionView;
    QPointer<ImageView> sectionLabelImg;
    QPointer<QLabel> serviceLabel;
    QPointer<QLabel> subTitleLabel;
    QPointer<ImageView> sectionArrowImg;
    QPointer<NimbraExtendedUIView> arrowTopView;
    QPointer<TableView> typesTableView;
    QPointer<LayoutConstraint> heightTableView;
    QPointer<NimbraExtendedUIView> sectionImageView;

    std::optional<int> section;
    std::optional<VerificationRequirementsSection> sectionMain;

    // Shows `section`, the entry at `indexPath`'s row of the overview.
    void configure(const VerificationRequirementsSection &section, const IndexPath &indexPath);
    // Height of the document-type list: 40 points a type while open, else 0.
    int typesTableHeight() const;

    // TableViewDataSource / TableViewDelegate of the document-type list.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRow(TableView *tableView, const IndexPath &indexPath) override;

private:
    void setArrowHidden(bool hidden);
    void setArrowExpanded(bool expanded);
};

} // namespace NimbraPro
