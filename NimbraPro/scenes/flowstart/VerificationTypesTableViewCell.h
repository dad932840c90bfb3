#pragma once

#include "NimbraPro/core/SupportedTypesModel.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>
#include <optional>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class NimbraExtendedUIView;

// Told which row of a document-type list the user chose.
class SupportedTypeSelectionDelegate
{
public:
    virtual ~SupportedTypeSelectionDelegate() = default;
    virtual void supportedTypeSelected(const IndexPath &indexPath) = 0;
};

// One document type a service accepts: its icon on a round background, its name, an optional
// line about the document's sides, an arrow and a select button over the row. The requirements
// overview shows it for information (select button hidden); the supported-documents list lets
// the user pick the type with it.
class VerificationTypesTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "VerificationTypesTableViewCell";
    static constexpr int RowHeight = 40;

    explicit VerificationTypesTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<ImageView> iconImage;
    QPointer<QLabel> typeLabel;
    QPointer<QLabel> documentSidesLabel;
    QPointer<ImageView> arrowButton;
    QPointer<LayoutConstraint> leadingConstraintForLabel;
    QPointer<QPushButton> buttonSupportedType;
    QPointer<NimbraExtendedUIView> backView;
    QPointer<NimbraExtendedUIView> iconBgView;

    // Set by the owning list; not owned.
    SupportedTypeSelectionDelegate *delegate = nullptr;
    std::optional<IndexPath> indexPath;

    // Shows `model`: icon (tinted with the icon colour when there is one), name and colours.
    void configure(const SupportedTypesModel &model);
    // The sides line: shown when `visible`; its text from `flag` and whether a back is needed.
    void updateDocumentSidesLabel(const SupportedTypesModel &model, bool visible, bool flag);
    // The select button's action: tells the delegate the row's index path when both are set.
    void selectSupportedType();

    // Phrase id of the sides line; empty for none.
    static QString documentSidesPhraseId(bool flag, bool backRequired);

    void prepareForReuse() override;
};

} // namespace NimbraPro
