#pragma once

#include "ChoiceTableViewCells.h"
#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/CollectionView.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/uikit/TagCollectionViewCell.h"

#include <QList>
#include <QPointer>
#include <memory>

namespace NimbraPro {

class LayoutConstraint;
class LeftAlignedCollectionViewFlowLayout;
class NimbraExtendedUIImageView;

// One row of the chips' wrapping order: its cells (by position in the list arranged) and
// their widths, `spacing` apart.
class RowInformation
{
public:
    explicit RowInformation(double spacing)
        : spacing(spacing)
    { }

    double spacing = 0;
    QList<int> cells;
    QList<double> cellWidths;
    // The cells' widths plus the gaps between them; 0 without cells.
    double width = 0;

    void append(int cell, double cellWidth);
    void updateWidth();
};

// The order in which items of `widths` are shown so that rows fill up: widest first (equal
// widths keep their order), each going into the first row where it fits strictly within
// `maxWidth` with `spacing` before it, else into a new row; then row after row.
QList<int> arrangeInRows(const QList<double> &widths, double maxWidth, double spacing);
// The same for collection cells by their size hint, the spacing being the inter-item spacing
// of the collection's flow layout (0 for any other layout).
QList<CollectionViewCell *> arrangeInRows(
    const QList<CollectionViewCell *> &cells, double maxWidth, CollectionView *collectionView);

// The row of a "multi_select" question: the chosen options as removable chips in a rounded
// box; a tap on the box or the chips opens the option picker through the screen, a chip's
// cross removes that option through the view model. The cell never writes the answer.
class MultiSelectionTableViewCell :
    public QuestionTableViewCell,
    public TagsDelegate,
    public CollectionViewDataSource,
    public CollectionViewDelegate
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("MultiSelectionTableViewCell");
    static inline const QString RequiredMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "This field is required, please select one of the option."));
    static constexpr double OneLineHeight = 55;
    static constexpr double WrappedHeight = 100;

    explicit MultiSelectionTableViewCell(QWidget *parent = nullptr);
    ~MultiSelectionTableViewCell() override;

    // Outlets.
    QPointer<QWidget> tagsTopView;
    QPointer<QWidget> multiSelectionView;
    QPointer<CollectionView> filtersCollectionView;
    QPointer<LayoutConstraint> heightForCollectionTopView;
    QPointer<NimbraExtendedUIImageView> dropDownArrow;
    QPointer<QLabel> lblSelectOptions;

    WeakDelegate<MultiSelectionDelegate> delegate;
    std::optional<IndexPath> indexPath;
    QList<TagCollectionViewCell *> tagCells;
    int totalWidth = 0;
    std::shared_ptr<LeftAlignedCollectionViewFlowLayout> layoutF;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel, MultiSelectionDelegate *delegate,
        const IndexPath &indexPath);
    void showValidationState(bool isValid);
    void openOptionPicker();
    void updateTagAreaHeight();
    void buildTagCells();
    void removeTag(const QString &optionValue) override;

    int numberOfItems(CollectionView *collectionView, int section) const override;
    CollectionViewCell *cellForItem(CollectionView *collectionView, const IndexPath &indexPath) override;
    QSizeF sizeForItem(CollectionView *collectionView, const IndexPath &indexPath) override;
    void didSelectItem(CollectionView *collectionView, const IndexPath &indexPath) override;

private:
    QList<TagCollectionViewCell *> makeTagCells(const QStringList &names);
    void configureTagCell(TagCollectionViewCell &cell, const QString &name, const IndexPath &indexPath);
    void setTagAreaHeight(double height);
};

} // namespace NimbraPro
