/*
 * Keeps extra per-view state on any QWidget, so no subclass is needed. The tag and identifier live
 * in Qt dynamic properties, interaction in a widget attribute, and opacity in the view's
 * ViewLayer. Lookup by identifier walks the widget tree through the same getter that callers use.
 */
#include "ViewProperties.h"

#include "ViewLayer.h"

#include <QVariant>
#include <QWidget>

namespace NimbraPro {

namespace {
const char *const tagProperty = "nimbraTag";
const char *const identifierProperty = "accessibilityIdentifier";
} // namespace

int viewTag(const QWidget *view)
{
    // An unset property yields an invalid QVariant, whose toInt() is 0, so an untagged view reads
    // the same as one tagged 0.
    return view ? view->property(tagProperty).toInt() : 0;
}

void setViewTag(QWidget *view, int tag)
{
    if (view)
        view->setProperty(tagProperty, tag);
}

QString accessibilityIdentifier(const QWidget *view)
{
    return view ? view->property(identifierProperty).toString() : QString();
}

void setAccessibilityIdentifier(QWidget *view, const QString &identifier)
{
    if (view)
        view->setProperty(identifierProperty, identifier);
}

QWidget *findViewByAccessibilityIdentifier(QWidget *root, const QString &identifier)
{
    if (!root)
        return nullptr;
    if (accessibilityIdentifier(root) == identifier)
        return root;
    for (QObject *child : root->children()) {
        // Children can include layouts and other plain QObjects; skipping them keeps the
        // static_cast below valid.
        if (!child->isWidgetType())
            continue;
        if (QWidget *found = findViewByAccessibilityIdentifier(static_cast<QWidget *>(child), identifier))
            return found;
    }
    return nullptr;
}

bool isUserInteractionEnabled(const QWidget *view)
{
    return view && !view->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void setUserInteractionEnabled(QWidget *view, bool enabled)
{
    // Transparent for mouse events covers the widget and its children, and touches reach
    // widgets as synthesized mouse events, so input passes through the whole subtree.
    if (view)
        view->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

double viewAlpha(const QWidget *view)
{
    // Uses existing() rather than of(), so reading the opacity does not create a layer.
    const ViewLayer *layer = ViewLayer::existing(view);
    return layer ? layer->opacity() : 1.0;
}

void setViewAlpha(QWidget *view, double alpha)
{
    if (ViewLayer *layer = ViewLayer::of(view))
        layer->setOpacity(alpha);
}

} // namespace NimbraPro
