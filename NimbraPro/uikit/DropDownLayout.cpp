/*
 * Gathers the state that decides where the list sits, has the placement computed, and applies the
 * result to the table's container, the backdrop and the arrow. The setters store a value and queue
 * a pass on the main queue. That pass runs only while the list has a window, and either hides the
 * list or stores a new container frame. The frame is kept apart from the container's transform, so
 * geometry can be reapplied without a new placement.
 */
#include "DropDown.h"

#include "DropDownCell.h"
#include "KeyboardListener.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Where the list sits: its anchor, the placement above or below it, and the geometry of its
// parts.

namespace NimbraPro {

namespace {

QRect roundedRect(const QRectF &rect)
{
    return QRect(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
        int(std::lround(rect.height())));
}

} // namespace

// --- Anchor and placement ---------------------------------------------------------

void DropDown::setAnchorView(const AnchorView &anchor)
{
    m_anchorView = anchor;
    setNeedsUpdateConstraints();
}

void DropDown::setTopOffset(const QPointF &offset)
{
    m_topOffset = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setBottomOffset(const QPointF &offset)
{
    m_bottomOffset = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setOffsetFromWindowBottom(double offset)
{
    m_offsetFromWindowBottom = offset;
    setNeedsUpdateConstraints();
}

void DropDown::setWidth(std::optional<double> width)
{
    m_width = width;
    setNeedsUpdateConstraints();
}

void DropDown::setArrowIndicationX(std::optional<double> x)
{
    m_arrowIndicationX = x;
    if (x) {
        ImageView *arrow = ensureArrowIndication();
        arrow->setTintColor(m_tableViewBackgroundColor);
        arrow->setVisible(true);
        updateArrowIndication();
    } else if (m_arrowIndication) {
        // The arrow is hidden but kept, so a later x reuses it.
        m_arrowIndication->setVisible(false);
    }
}

ImageView *DropDown::ensureArrowIndication()
{
    if (m_arrowIndication)
        return m_arrowIndication;
    const double scale = DeviceProfile::current().renderScale;
    QImage triangle(
        QSize(int(std::lround(20 * scale)), int(std::lround(10 * scale))), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before painting starts, the path can be drawn in points: at scale 2 the
    // image has 40 by 20 pixels, while the triangle stays 20 by 10.
    triangle.setDevicePixelRatio(scale);
    // A new QImage has undefined contents, so it must be cleared before the triangle is drawn.
    triangle.fill(Qt::transparent);
    {
        QPainter painter(&triangle);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(0, 10);
        path.lineTo(20, 10);
        path.lineTo(10, 0);
        path.closeSubpath();
        painter.fillPath(path, Qt::black);
    }
    auto *arrow = new ImageView(triangle, this);
    arrow->setObjectName(QStringLiteral("arrowIndication"));
    arrow->setTemplate(true);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setVisible(false);
    m_arrowIndication = arrow;
    return arrow;
}

void DropDown::updateArrowIndication()
{
    if (!m_arrowIndication || !m_arrowIndicationX)
        return;
    // Just above the table's top edge. It is the list's child rather than the container's,
    // which would clip it.
    const QRect container = m_tableViewContainer->geometry();
    // A container at (40, 100) and an arrow x of 30 give the rectangle (70, 90) with size 15 by
    // 10, its lower edge touching the table's top.
    m_arrowIndication->setGeometry(
        roundedRect(QRectF(container.x() + *m_arrowIndicationX, container.y() - 10, 15, 10)));
    m_arrowIndication->raise();
}

DropDownPlacement DropDown::computePlacement()
{
    DropDownPlacementInput input;
    // The fallback window lets a placement be computed before the list is attached.
    QWidget *window = m_window ? m_window.data() : normalLevelKeyWindow();
    if (window) {
        const QRectF frame(QPointF(0, 0), QSizeF(window->size()));
        input.window = DropDownWindowGeometry { frame, frame };
    }
    if (QWidget *view = m_anchorView.plainView()) {
        DropDownAnchorGeometry anchor;
        anchor.isBarButtonItem = m_anchorView.isBarButtonItem();
        anchor.frame = QRectF(view->geometry());
        anchor.boundsWidth = view->width();
        if (view->parentWidget() && window) {
            // mapTo() needs an ancestor of the view, so an anchor in another window is mapped
            // through global coordinates instead.
            const QPoint topLeft = window->isAncestorOf(view) ? view->mapTo(window, QPoint(0, 0))
                                                              : window->mapFromGlobal(view->mapToGlobal(QPoint(0, 0)));
            anchor.frameInWindow = QRectF(QPointF(topLeft), QSizeF(view->size()));
        }
        input.anchor = anchor;
    }
    input.direction = m_direction;
    input.topOffset = m_topOffset;
    input.bottomOffset = m_bottomOffset;
    input.offsetFromWindowBottom = m_offsetFromWindowBottom;
    input.width = m_width;
    input.rowHeight = m_tableView->rowHeight();
    input.rowCount = int(m_dataSource.size());
    // Passed as a function because measuring fills a cell for every row, and a fixed width makes
    // that needless.
    input.widestRowWidth = [this] { return widestRowWidth(); };
    const KeyboardListener &keyboard = KeyboardListener::shared();
    input.keyboardVisible = keyboard.isVisible();
    input.keyboardFrame = keyboard.keyboardFrame();

    const DropDownPlacement placement = computeDropDownPlacement(input);
    // Storing the rewritten offset queues another pass. That pass starts from the stored value
    // and, with unchanged geometry, computes the same one, so the requests end there.
    if (input.bottomOffset != m_bottomOffset)
        setBottomOffset(input.bottomOffset);
    return placement;
}

DropDownCell *DropDown::makeTemplateCell()
{
    DropDownCell *cell = m_cellNib ? m_cellNib() : nullptr;
    if (!cell)
        qFatal("DropDown: the cell nib made no row cell");
    // Without a parent, the cell is owned by m_templateCell alone and cannot be deleted a second
    // time by a parent widget.
    cell->setParent(nullptr);
    cell->setAttribute(Qt::WA_DontShowOnScreen);
    m_templateCell.reset(cell);
    return cell;
}

double DropDown::widestRowWidth()
{
    DropDownCell *cell = m_templateCell ? m_templateCell.get() : makeTemplateCell();
    double widest = 0;
    for (int row = 0; row < m_dataSource.size(); ++row) {
        fillCell(cell, row);
        // The height is set before measuring because the cell's sizeHint() answers for its current
        // height. One cell is refilled for each row, and an empty list gives 0.
        cell->resize(cell->width(), int(std::lround(m_cellHeight)));
        widest = std::max(widest, double(cell->sizeHint().width()));
    }
    return widest;
}

// --- Layout ---------------------------------------------------------------------

void DropDown::setNeedsUpdateConstraints()
{
    // Several requests in one turn make one pass: the later ones find nothing to do.
    m_needsUpdateConstraints = true;
    MainQueue::async(this, [this] { updateConstraintsIfNeeded(); });
}

void DropDown::updateConstraintsIfNeeded()
{
    // As with views outside a window, a list that is not attached gets no constraint pass.
    if (!m_needsUpdateConstraints || !m_window)
        return;
    // Cleared before the pass, since computePlacement() may request another through
    // setBottomOffset(); clearing it afterwards would lose that request. While there is no window
    // the flag stays set, so the work is still due once the list is attached.
    m_needsUpdateConstraints = false;
    updateConstraints();
}

void DropDown::layoutIfNeeded()
{
    // The table loads its rows on its first layout.
    if (m_tableView->numberOfSections() == 0)
        m_tableView->reloadData();
    updateConstraintsIfNeeded();
    // Applied even when no pass was due, so that a changed container transform takes effect.
    applyContainerGeometry();
}

void DropDown::installConstraints()
{
    // The backdrop fills the list and the table fills its container (see resizeEvent and the
    // container's layout); the container's frame comes from the placement.
    dismissableView()->setGeometry(rect());
}

void DropDown::updateConstraints()
{
    if (!m_didSetupConstraints) {
        installConstraints();
        m_didSetupConstraints = true;
    }
    const DropDownPlacement placement = computePlacement();
    if (!placement.canBeDisplayed) {
        // Too little room for one row, or no window at all, closes the list; the last container
        // frame stays as it was.
        hide();
        return;
    }
    m_containerFrame = QRectF(placement.x, placement.y, placement.width, placement.visibleHeight);
    applyContainerGeometry();
    // The table scrolls only when part of it is cut off.
    m_tableView->setScrollEnabled(placement.offscreenHeight > 0);
}

void DropDown::applyContainerGeometry()
{
    QRectF frame = m_containerFrame;
    if (!m_containerTransform.isIdentity()) {
        const QPointF anchor(frame.left() + m_containerAnchorPoint.x() * frame.width(),
            frame.top() + m_containerAnchorPoint.y() * frame.height());
        // Qt applies the left factor first: move the anchor point to the origin, transform, move
        // back. For a frame at (100, 200) of 200 by 100, anchor point (0.5, 0) and scale 0.9, the
        // fixed point is (200, 200) and the result is (110, 200) with size 180 by 90.
        // m_containerFrame itself is not changed, so repeated calls do not add up.
        const QTransform about = QTransform::fromTranslate(-anchor.x(), -anchor.y()) * m_containerTransform
            * QTransform::fromTranslate(anchor.x(), anchor.y());
        frame = about.mapRect(frame);
    }
    m_tableViewContainer->setGeometry(roundedRect(frame));
    applyMaskedCorners();
    updateArrowIndication();
}

void DropDown::resizeEvent(QResizeEvent *event)
{
    NimbraExtendedUIView::resizeEvent(event);
    dismissableView()->setGeometry(rect());
    setNeedsUpdateConstraints();
}

bool DropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            // Following the window's size leads to resizeEvent(), which fits the backdrop at once
            // and queues a new placement.
            setGeometry(m_window->rect());
        } else if (event->type() == QEvent::KeyPress && isShown()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (accessibilityPerformEscape())
                return true;
        }
    }
    return NimbraExtendedUIView::eventFilter(watched, event);
}

} // namespace NimbraPro
