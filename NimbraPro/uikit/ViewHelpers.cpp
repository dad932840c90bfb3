/*
 * Adjusts existing widgets: corner rounding, text direction and colour, covers, tagged lookup and
 * the clear button's tint. Rounding is worked out from the size a widget has been given, so event
 * filters repeat it on resize where it must keep up. Each filter's lifetime matters: one is shared
 * by all views and keeps its state in a property on the view, while the others are children of the
 * widget they serve and go with it. Calls put off to the main queue hold their widget in a
 * QPointer and do nothing once it is gone.
 */
#include "ViewHelpers.h"

#include "KitImages.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace NimbraPro {

namespace {

// AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout; without it,
// AlignRight would put the text on the left there.
Qt::Alignment horizontalAlignmentForLanguage()
{
    return (isRightToLeftLanguageSelected() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// Qt's line edit names the action behind its clear button so.
const char *const clearButtonActionName = "_q_qlineeditclearaction";

// Null while the field has no clear button, as the action exists only once the button is enabled.
QAction *clearButton(QLineEdit *field)
{
    return field->findChild<QAction *>(QString::fromLatin1(clearButtonActionName));
}

// Takes the icon's largest image by area: of 16x16 (256) and 32x32 (1024) it picks the latter. An
// icon that lists no sizes, as a scalable one may, is drawn at 32x32, and a null icon gives a null
// image.
QImage iconImage(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size
        = sizes.isEmpty() ? QSize(32, 32) : *std::max_element(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
              return a.width() * a.height() < b.width() * b.height();
          });
    return icon.pixmap(size).toImage();
}

QImage tinted(const QImage &image, const QColor &color)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!color.isValid())
        return result;
    QPainter painter(&result);
    // SourceIn keeps the image's alpha and replaces its colours, so the shape and its soft edges
    // survive: a pixel at half opacity becomes the tint at half opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace

QRectF laidOutBounds(const QWidget *view)
{
    // Qt gives a new widget a default size before any layout, so its rect alone would look real.
    // WA_Resized is set once a size has been assigned, and until then the bounds count as empty.
    if (!view || !view->testAttribute(Qt::WA_Resized))
        return {};
    return QRectF(view->rect());
}

namespace {

// Holds the percentage on the view itself, which lets one filter serve every view. An invalid
// value means that no radius was ever asked for.
constexpr const char *cornerPercentProperty = "nimbraCornerRadiusPercent";

// A 200x80 view at 25 percent gets a radius of 80 * 25 / 100 = 20. At 70 the share is cut to 50,
// which gives 40, a full half circle on the short sides. A view without a size yet gets 0 until
// its first resize.
void applyCornerPercent(QWidget *view, double percent)
{
    const QRectF bounds = laidOutBounds(view);
    const double shorterSide = std::min(bounds.width(), bounds.height());
    const double used = percent > 50 ? 50 : percent;
    ViewLayer::of(view)->setCornerRadius(shorterSide * used / 100);
}

// Keeps a view's corner radius a share of its size as the size changes: a radius asked for
// before the first layout would otherwise stay 0.
class CornerRadiusFollower : public QObject
{
public:
    static CornerRadiusFollower &shared()
    {
        static CornerRadiusFollower follower;
        return follower;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event arrives after the geometry has changed, so the bounds read from the view are
        // already the new ones. The cast holds because the filter is installed on widgets only.
        if (event->type() == QEvent::Resize) {
            auto *view = static_cast<QWidget *>(watched);
            const QVariant percent = view->property(cornerPercentProperty);
            if (percent.isValid())
                applyCornerPercent(view, percent.toDouble());
        }
        return false;
    }
};

} // namespace

void setCornerRadius(QWidget *view, double percent)
{
    if (!view)
        return;
    // The property doubles as the mark that the filter is installed, so it has to be tested before
    // it is written below; the other way round, the filter would never be installed. Later calls
    // only change the percentage.
    if (!view->property(cornerPercentProperty).isValid())
        view->installEventFilter(&CornerRadiusFollower::shared());
    view->setProperty(cornerPercentProperty, percent);
    applyCornerPercent(view, percent);
    ViewLayer::of(view)->setMasksToBounds(true);
}

QPainterPath roundedCornersPath(const QRectF &rect, RectCorners corners, double radius)
{
    // For a 100x40 rectangle the limit is 20, so a radius of 30 becomes 20 and neighbouring arcs
    // meet without overlapping. The inner max keeps the clamp's upper bound from falling below its
    // lower one when a side is negative.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double r = std::clamp(radius, 0.0, std::max(0.0, limit));
    auto radiusAt = [&](RectCorner corner) { return corners.testFlag(corner) ? r : 0.0; };
    const double topLeft = radiusAt(RectCorner::TopLeft);
    const double topRight = radiusAt(RectCorner::TopRight);
    const double bottomRight = radiusAt(RectCorner::BottomRight);
    const double bottomLeft = radiusAt(RectCorner::BottomLeft);
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.right();
    const double bottom = rect.bottom();

    QPainterPath path;
    // The outline runs clockwise from the top edge. A corner that is not rounded has radius 0, so
    // its two edges meet in a point and its arc is skipped.
    path.moveTo(left + topLeft, top);
    path.lineTo(right - topRight, top);
    // Qt measures angles counterclockwise from three o'clock, so this arc starts at the top (90)
    // and sweeps -90 to the right side. Its box is twice the radius wide, since arcTo takes the
    // bounds of the whole circle.
    if (topRight > 0)
        path.arcTo(QRectF(right - 2 * topRight, top, 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(right, bottom - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(right - 2 * bottomRight, bottom - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    path.lineTo(left + bottomLeft, bottom);
    if (bottomLeft > 0)
        path.arcTo(QRectF(left, bottom - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(left, top + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(left, top, 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

void roundCorners(QWidget *view, RectCorners corners, double radius)
{
    if (!view)
        return;
    ViewLayer::of(view)->setMask(roundedCornersPath(laidOutBounds(view), corners, radius));
}

void roundCornersOnMain(QWidget *view, RectCorners corners, double radius)
{
    QPointer<QWidget> guard(view);
    MainQueue::async([guard, corners, radius] {
        if (guard)
            roundCorners(guard, corners, radius);
    });
}

namespace {

// Masks its view again, with the same corners, at each new size.
class CornerMaskFollower : public QObject
{
public:
    // The view owns the follower, so the filter ends with the view. The object name is how
    // roundCornersFollowingSize finds it again.
    CornerMaskFollower(QWidget *view, RectCorners corners, double radius)
        : QObject(view)
        , m_corners(corners)
        , m_radius(radius)
    {
        setObjectName(QLatin1String(Name));
        view->installEventFilter(this);
    }

    static constexpr const char *Name = "nimbraCornerMaskFollower";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            roundCorners(static_cast<QWidget *>(watched), m_corners, m_radius);
        return false;
    }

private:
    RectCorners m_corners;
    double m_radius;
};

} // namespace

void roundCornersFollowingSize(QWidget *view, RectCorners corners, double radius)
{
    if (!view)
        return;
    // Removes the follower of an earlier call, which would otherwise set its old corners again on
    // each resize. The search stops at direct children, so a follower that belongs to a nested
    // view survives.
    delete view->findChild<QObject *>(QLatin1String(CornerMaskFollower::Name), Qt::FindDirectChildrenOnly);
    new CornerMaskFollower(view, corners, radius);
    // The follower acts only on the next resize, so the present size is masked here.
    roundCorners(view, corners, radius);
}

QWidget *findSubview(QWidget *view, int tag)
{
    if (!view)
        return nullptr;
    if (viewTag(view) == tag)
        return view;
    for (QObject *child : view->children()) {
        // A widget's children also include layouts, actions and event filters; skipping them is
        // what makes the cast below valid.
        if (!child->isWidgetType())
            continue;
        if (QWidget *found = findSubview(static_cast<QWidget *>(child), tag))
            return found;
    }
    return nullptr;
}

void alignTextToLanguageDirection(QLabel *label)
{
    QPointer<QLabel> guard(label);
    MainQueue::async([guard] {
        // Only the horizontal part is replaced; the vertical alignment stays. The language is read
        // when the block runs, so a change made after the call still counts.
        if (guard)
            guard->setAlignment((guard->alignment() & Qt::AlignVertical_Mask) | horizontalAlignmentForLanguage());
    });
}

void alignTextToLanguageDirection(QTextEdit *textView)
{
    QPointer<QTextEdit> guard(textView);
    MainQueue::async([guard] {
        if (!guard)
            return;
        const Qt::Alignment alignment = horizontalAlignmentForLanguage();
        QTextDocument *document = guard->document();
        // The default option reaches paragraphs with no alignment of their own. It is copied and
        // changed, so wrapping, tabs and other options are kept.
        QTextOption option = document->defaultTextOption();
        option.setAlignment(alignment);
        document->setDefaultTextOption(option);
        // Paragraphs that carry an alignment of their own follow too.
        const bool modified = document->isModified();
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setAlignment(alignment);
        // Merging writes only the alignment set in the format; margins, indents and other
        // paragraph settings stay as they are.
        cursor.mergeBlockFormat(format);
        // The merge marks the document as modified although the person typed nothing, so the
        // earlier flag is put back.
        document->setModified(modified);
    });
}

void alignTextToLanguageDirection(QLineEdit *textField)
{
    QPointer<QLineEdit> guard(textField);
    MainQueue::async([guard] {
        if (guard)
            guard->setAlignment((guard->alignment() & Qt::AlignVertical_Mask) | horizontalAlignmentForLanguage());
    });
}

void setWindowTextColour(QWidget *view, const std::optional<QColor> &color)
{
    if (!view || !color)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, *color);
    view->setPalette(palette);
}

void setWindowTextColourIfChanged(QWidget *view, const QColor &color)
{
    // Skips a palette change, and the update it brings, when the colour is already right. The view
    // must not be null here, as it is read before setWindowTextColour can check it.
    if (view->palette().color(QPalette::WindowText) == color)
        return;
    setWindowTextColour(view, color);
}

namespace {

// Owned by the cover, so removing the cover ends the following. The view is kept as a plain
// pointer because it is only compared with the sender and used during that sender's own event,
// when it exists.
class CoverFollower : public QObject
{
public:
    CoverFollower(QWidget *cover, QWidget *view)
        : QObject(cover)
        , m_cover(cover)
        , m_view(view)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize && m_cover) {
            // The view's rect is in the view's own coordinates, so the cover has to be a direct
            // child of the view to land exactly over it.
            m_cover->setGeometry(m_view->rect());
            m_cover->raise();
        }
        return false;
    }

private:
    QPointer<QWidget> m_cover;
    QWidget *m_view;
};

} // namespace

void keepCovering(QWidget *cover, QWidget *view)
{
    // The cover is not placed at the call, only from the next resize on, so a view that already
    // has its size needs its cover set by the caller. Each call adds another follower, so one call
    // per cover is enough.
    new CoverFollower(cover, view);
}

void setClearButtonTint(QLineEdit *textField, const QColor &color)
{
    if (!textField)
        return;
    // Without a clear button the work goes to a button of no field, which changes nothing.
    QAction detached;
    auto button = [&]() -> QAction * {
        QAction *found = clearButton(textField);
        return found ? found : &detached;
    };
    QImage image = iconImage(button()->icon());
    // The image comes from the button's current icon, so a later call tints the earlier result;
    // that works because tinting keeps the shape and replaces the colour.
    if (image.isNull())
        image = kitImage(QStringLiteral("remove"));
    // When the kit image is missing too, an empty icon is set instead of painting on a null image.
    button()->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(tinted(image, color))));
    button()->setProperty("tintColor", color);
}

} // namespace NimbraPro
