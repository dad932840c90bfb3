#pragma once

#include "DropDownAnchor.h"
#include "DropDownPlacement.h"
#include "NimbraExtendedUIView.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "ViewHelpers.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace NimbraPro {

class DropDownCell;

// The start values every drop-down list takes, made once on first use.
struct DropDownDefaults
{
    QColor textColor;
    QColor selectedTextColor;
    QFont textFont;
    QColor tableBackgroundColor;
    QColor selectionBackgroundColor;
    QColor separatorColor;
    double cornerRadius;
    double rowHeight;
    double edgeMargin;
    QColor shadowColor;
    QSizeF shadowOffset;
    float shadowOpacity;
    double shadowRadius;
    double animationDuration;
    QTransform downScaleTransform;

    static const DropDownDefaults &shared();
};

// Class-wide appearance of drop-down lists: values set here are taken up by every list made
// afterwards; lists that exist keep theirs.
struct DropDownAppearance
{
    std::optional<double> cellHeight;
    std::optional<QColor> tableViewBackgroundColor;
    std::optional<QColor> selectionBackgroundColor;
    std::optional<QColor> separatorColor;
    std::optional<double> cornerRadius;
    std::optional<QColor> shadowColor;
    std::optional<QSizeF> shadowOffset;
    std::optional<float> shadowOpacity;
    std::optional<double> shadowRadius;
    std::optional<double> animationduration;
    std::optional<QColor> textColor;
    std::optional<QColor> selectedTextColor;
    std::optional<QFont> textFont;
};

// The kit's drop-down list. When shown it covers its window, keeps a table of text rows next
// to an anchor (usually the button that opened it), lets the user pick one row (or several
// when `multiSelectionAction` is set) and goes away with a short animation. It sizes the table
// to its rows, opens below or above the anchor so that as much as possible stays on screen,
// stays clear of the on-screen keyboard, and at most one list is open at a time.
//
// Ownership: the parent given at creation owns the list. While shown the list is a child of
// its window; when it goes away it returns to its owner (or to no parent without one), and it
// is deleted with its owner even while shown.
//
// All of it runs on the main thread; reloadAllComponents() may be called from any thread.
class DropDown final : public NimbraExtendedUIView, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(QPointF topOffset READ topOffset WRITE setTopOffset)
    Q_PROPERTY(QPointF bottomOffset READ bottomOffset WRITE setBottomOffset)
    Q_PROPERTY(double offsetFromWindowBottom READ offsetFromWindowBottom WRITE setOffsetFromWindowBottom)
    Q_PROPERTY(double cellHeight READ cellHeight WRITE setCellHeight)
    Q_PROPERTY(QColor tableViewBackgroundColor READ tableViewBackgroundColor WRITE setTableViewBackgroundColor)
    Q_PROPERTY(QColor dimmedBackgroundColor READ dimmedBackgroundColor WRITE setDimmedBackgroundColor)
    Q_PROPERTY(QColor selectionBackgroundColor READ selectionBackgroundColor WRITE setSelectionBackgroundColor)
    Q_PROPERTY(QColor separatorColor READ separatorColor WRITE setSeparatorColor)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(QSizeF shadowOffset READ shadowOffset WRITE setShadowOffset)
    Q_PROPERTY(float shadowOpacity READ shadowOpacity WRITE setShadowOpacity)
    Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius)
    Q_PROPERTY(double animationduration READ animationduration WRITE setAnimationduration)
    Q_PROPERTY(QTransform downScaleTransform READ downScaleTransform WRITE setDownScaleTransform)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor)
    Q_PROPERTY(QFont textFont READ textFont WRITE setTextFont)
    Q_PROPERTY(QStringList dataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(
        QStringList localizationKeysDataSource READ localizationKeysDataSource WRITE setLocalizationKeysDataSource)
    Q_PROPERTY(DismissMode dismissMode READ dismissMode WRITE setDismissMode)

public:
    // How the backdrop around the table behaves.
    enum class DismissMode {
        onTap, // a tap on the backdrop closes the list
        automatic, // a touch on the backdrop closes the list and goes on to what lies below
        manual, // the backdrop swallows touches; only the caller closes the list
    };
    Q_ENUM(DismissMode)
    using Direction = DropDownDirection;

    // Where rows come from: makes one row cell (the kit's layout by default).
    using CellNib = std::function<DropDownCell *()>;
    using SelectionClosure = std::function<void(int index, const QString &item)>;
    using MultiSelectionClosure = std::function<void(const QList<int> &indices, const QStringList &items)>;
    using ConfigurationClosure = std::function<QString(int index, const QString &item)>;
    using CellConfigurationClosure = std::function<void(int index, const QString &item, DropDownCell *cell)>;
    using Closure = std::function<void()>;

    struct ShowResult
    {
        bool canBeDisplayed = false;
        double offscreenHeight = 0;
    };

    static inline const QString reuseIdentifier = QStringLiteral("DropDownCell");

    explicit DropDown(QWidget *owner = nullptr);
    // Stores the given values as they are, without the reactions of their setters.
    DropDown(const AnchorView &anchorView, SelectionClosure selectionAction, const QStringList &dataSource,
        std::optional<QPointF> topOffset = {}, std::optional<QPointF> bottomOffset = {},
        ConfigurationClosure cellConfiguration = {}, Closure cancelAction = {}, QWidget *owner = nullptr);
    ~DropDown() override;

    // --- Class-wide ---------------------------------------------------------------
    // The list shown most recently and not hidden since.
    static DropDown *visibleDropDown();
    // Animation options copied into each list when it is made.
    static AnimationOptions &defaultAnimationEntranceOptions();
    static AnimationOptions &defaultAnimationExitOptions();
    static DropDownAppearance &appearance();
    // Sets the class-wide appearance to the kit's start values.
    static void setupDefaultAppearance();
    // Starts the shared keyboard listener.
    static void startListeningToKeyboard();
    // The kit's row layout.
    static CellNib defaultCellNib();

    // --- Showing and hiding -----------------------------------------------------------
    // Shows the list on `window` (nullptr: normalLevelKeyWindow()), its table starting from
    // `beforeTransform` (default: downScaleTransform) scaled about `anchorPoint` (unit
    // coordinates of the table, default its centre).
    ShowResult show(QWidget *window = nullptr, std::optional<QTransform> beforeTransform = {},
        std::optional<QPointF> anchorPoint = {});
    // show() with the keys "canBeDisplayed" and "offScreenHeight".
    QVariantMap objc_show();
    void hide();
    // The table reloads and the list is placed again; queued on the main thread when called
    // from another thread.
    void reloadAllComponents();
    // True while shown (also during the entrance animation); false once hiding started.
    bool isShown() const { return visibleDropDown() == this && !isHidden(); }

    // --- Anchor and placement -------------------------------------------------------------
    AnchorView anchorView() const { return m_anchorView; }
    void setAnchorView(const AnchorView &anchor);
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction) { m_direction = direction; }
    QPointF topOffset() const { return m_topOffset; }
    void setTopOffset(const QPointF &offset);
    QPointF bottomOffset() const { return m_bottomOffset; }
    void setBottomOffset(const QPointF &offset);
    double offsetFromWindowBottom() const { return m_offsetFromWindowBottom; }
    void setOffsetFromWindowBottom(double offset);
    std::optional<double> width() const { return m_width; }
    void setWidth(std::optional<double> width);
    std::optional<double> arrowIndicationX() const { return m_arrowIndicationX; }
    void setArrowIndicationX(std::optional<double> x);

    // The placement for the list's current state (and the bottom offset it may rewrite).
    DropDownPlacement computePlacement();
    // The widest row as measured with the template cell; 0 without rows.
    double widestRowWidth();

    // --- Appearance -------------------------------------------------------------------
    double cellHeight() const { return m_cellHeight; }
    void setCellHeight(double height);
    QColor tableViewBackgroundColor() const { return m_tableViewBackgroundColor; }
    void setTableViewBackgroundColor(const QColor &color);
    // An alias of tableViewBackgroundColor.
    QColor backgroundColor() const { return m_tableViewBackgroundColor; }
    void setBackgroundColor(const QColor &color) { setTableViewBackgroundColor(color); }
    QColor dimmedBackgroundColor() const { return m_dimmedBackgroundColor; }
    void setDimmedBackgroundColor(const QColor &color);
    QColor selectionBackgroundColor() const { return m_selectionBackgroundColor; }
    void setSelectionBackgroundColor(const QColor &color) { m_selectionBackgroundColor = color; }
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF &offset);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    double animationduration() const { return m_animationduration; }
    void setAnimationduration(double seconds) { m_animationduration = seconds; }
    AnimationOptions animationEntranceOptions() const { return m_animationEntranceOptions; }
    void setAnimationEntranceOptions(AnimationOptions options) { m_animationEntranceOptions = options; }
    AnimationOptions animationExitOptions() const { return m_animationExitOptions; }
    void setAnimationExitOptions(AnimationOptions options) { m_animationExitOptions = options; }
    QTransform downScaleTransform() const { return m_downScaleTransform; }
    void setDownScaleTransform(const QTransform &transform);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QColor &color);
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont &font);
    // Corner radius of the table and its container, without changing cornerRadius.
    void setupCornerRadius(double radius);
    // Which corners of the table are rounded.
    void setupMaskedCorners(RectCorners corners);

    // --- Rows ---------------------------------------------------------------------
    CellNib cellNib() const { return m_cellNib; }
    void setCellNib(CellNib nib);
    QStringList dataSource() const { return m_dataSource; }
    // Clears the selection, then reloads.
    void setDataSource(const QStringList &rows);
    QStringList localizationKeysDataSource() const { return m_localizationKeysDataSource; }
    // The rows become the keys looked up in the host's translations.
    void setLocalizationKeysDataSource(const QStringList &keys);
    ConfigurationClosure cellConfiguration() const { return m_cellConfiguration; }
    void setCellConfiguration(ConfigurationClosure configuration);
    CellConfigurationClosure customCellConfiguration() const { return m_customCellConfiguration; }
    void setCustomCellConfiguration(CellConfigurationClosure configuration);

    // --- Callbacks ------------------------------------------------------------------
    SelectionClosure selectionAction;
    // Its presence switches the list to multiple selection.
    MultiSelectionClosure multiSelectionAction;
    Closure willShowAction;
    // Told when the list is dismissed without a pick.
    Closure cancelAction;

    DismissMode dismissMode() const { return m_dismissMode; }
    void setDismissMode(DismissMode mode);

    // --- Selection (rows of section 0) -------------------------------------------------------
    // nullopt deselects every selected row and empties the selection.
    void selectRow(std::optional<int> index, TableView::ScrollPosition position = TableView::ScrollPosition::None);
    void selectRows(const std::optional<std::set<int>> &indices);
    // Leaves the selection too; negative indices are ignored.
    void deselectRow(std::optional<int> index);
    void deselectRows(const std::optional<std::set<int>> &indices);
    // Only the table's row is deselected; the list keeps remembering it.
    void deselectTableRow(int index);
    void clearSelection();

    const std::set<int> &selectedRowIndices() const { return m_selectedRowIndices; }
    // Selection bookkeeping: select or deselect every index of a set in the table and the
    // selection; the texts of indices (an index outside the rows gives an empty text); whether
    // a row shows as selected.
    void selectRowSet(const std::set<int> &indices);
    void deselectRowSet(const std::set<int> &indices);
    QStringList itemsForIndices(const QList<int> &indices) const;
    bool isRowSelected(int row) const { return m_selectedRowIndices.count(row) > 0; }

    // The table's selected row, its text and its index path.
    std::optional<int> indexForSelectedRow() const;
    std::optional<QString> selectedItem() const;
    std::optional<IndexPath> indexPathForSelectedRow() const;

    // --- Dismissal ------------------------------------------------------------------
    // The backdrop's tap: hides, then cancelAction.
    void dismissableViewTapped();
    // The escape gesture (Esc on the window while shown): closes the list with cancelAction
    // except in manual mode; whether it closed.
    bool accessibilityPerformEscape();
    // Re-places the list after a keyboard change.
    void keyboardUpdate();
    bool accessibilityViewIsModal() const { return m_accessibilityViewIsModal; }

    // --- Layout ---------------------------------------------------------------------
    // The placement is computed again on the next constraint pass (the next turn of the
    // main queue, or layoutIfNeeded()).
    void setNeedsUpdateConstraints();
    void updateConstraintsIfNeeded();
    void layoutIfNeeded();
    bool didSetupConstraints() const { return m_didSetupConstraints; }

    // Children, for screens that style them and for tests.
    TableView *tableView() const { return m_tableView; }
    QWidget *tableViewContainer() const { return m_tableViewContainer; }
    QWidget *dismissableView() const;
    ImageView *arrowIndication() const { return m_arrowIndication; }
    DropDownCell *templateCell() const { return m_templateCell.get(); }

    // TableViewDataSource and TableViewDelegate.
    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // While shown the list has the keyboard: the arrow keys move through the rows, Return or
    // Enter picks the row they are on, Escape closes it as a tap beside it does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Backdrop;
    friend class Backdrop;

    void createBackdrop();

    void commonSetup();
    // The row the arrow keys are on moves by `step`, within the rows.
    void moveKeyboardRow(int step);
    void applyListStyle();
    void installConstraints();
    void updateConstraints();
    void applyContainerGeometry();
    void fillCell(DropDownCell *cell, int row);
    DropDownCell *makeTemplateCell();
    void attachToWindow(QWidget *window);
    void removeFromSuperview();
    ImageView *ensureArrowIndication();
    void updateArrowIndication();
    void applyMaskedCorners();
    // A touch on the backdrop in automatic mode; returns the widget the touch goes on to.
    QWidget *passThroughTouch(const QPoint &globalPosition);
    void takeDefaults();
    void takeAppearance();

    Backdrop *m_dismissableView;
    NimbraExtendedUIView *m_tableViewContainer;
    TableView *m_tableView;
    std::unique_ptr<DropDownCell> m_templateCell;
    QPointer<ImageView> m_arrowIndication;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;

    AnchorView m_anchorView;
    Direction m_direction = Direction::any;
    QPointF m_topOffset;
    QPointF m_bottomOffset;
    double m_offsetFromWindowBottom = 0;
    std::optional<double> m_width;
    std::optional<double> m_arrowIndicationX;
    // The container's placement: the constants of its x, y, width and height.
    QRectF m_containerFrame;
    QTransform m_containerTransform;
    QPointF m_containerAnchorPoint { 0.5, 0.5 };
    RectCorners m_maskedCorners = allCorners;

    double m_cellHeight = 44;
    QColor m_tableViewBackgroundColor;
    QColor m_dimmedBackgroundColor = Qt::transparent;
    QColor m_selectionBackgroundColor;
    QColor m_separatorColor;
    double m_cornerRadius = 2;
    QColor m_shadowColor;
    QSizeF m_shadowOffset;
    float m_shadowOpacity = 0.4f;
    double m_shadowRadius = 8;
    double m_animationduration = 0.15;
    AnimationOptions m_animationEntranceOptions;
    AnimationOptions m_animationExitOptions;
    QTransform m_downScaleTransform;
    QColor m_textColor;
    QColor m_selectedTextColor;
    QFont m_textFont;

    CellNib m_cellNib;
    QStringList m_dataSource;
    QStringList m_localizationKeysDataSource;
    std::set<int> m_selectedRowIndices;
    ConfigurationClosure m_cellConfiguration;
    CellConfigurationClosure m_customCellConfiguration;
    DismissMode m_dismissMode = DismissMode::onTap;
    bool m_didSetupConstraints = false;

    bool m_needsUpdateConstraints = false;
    bool m_accessibilityViewIsModal = false;
    std::shared_ptr<ViewAnimation> m_animation;
};

} // namespace NimbraPro
