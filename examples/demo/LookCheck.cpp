/*
 * Walks the widgets below a screen and turns what a person would notice into one-line findings,
 * either layout faults or texts with Latin letters. Both walks first drop a widget that is hidden,
 * has no area, is faded or is out of sight, so the later checks can rely on a real rectangle. What
 * is left goes to small checks that append to one list, each adding at most one finding per
 * widget. Geometry is read as it stands, so layouts must have settled before a call. No widget is
 * changed and no finding is kept between calls.
 */
#include "LookCheck.h"

#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>

using namespace NimbraPro;

namespace Demo {

namespace {

// Rounding of fractional layouts.
constexpr int Slack = 2;

// Gives the name that a finding starts with, such as QLabel#titleLabel "Your documents"; the name
// and text parts are left out when empty.
QString describe(const QWidget *widget)
{
    // className() includes namespaces, so only the part after the last "::" is kept:
    // "NimbraPro::ImageView" becomes "ImageView".
    QString text = QString::fromLatin1(widget->metaObject()->className()).section(QLatin1String("::"), -1);
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    QString shown;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        shown = button->text();
    if (!shown.isEmpty()) {
        // Rich text is rendered first, or the 40 characters kept below could be spent on markup.
        if (Qt::mightBeRichText(shown)) {
            QTextDocument document;
            document.setHtml(shown);
            shown = document.toPlainText();
        }
        // simplified() folds line breaks into spaces, which keeps a finding on one line.
        text += QStringLiteral(" \"%1\"").arg(shown.simplified().left(40));
    }
    return text;
}

// A viewport is a direct child of its scroll area, so looking one parent up is enough. checkInside
// stops at it.
bool isScrollViewport(const QWidget *widget)
{
    auto *area = widget->parentWidget() ? qobject_cast<QAbstractScrollArea *>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget;
}

// Faded out or not shown at all: a person sees nothing of it.
bool faded(const QWidget *widget, const QWidget *screen)
{
    // The widget itself and `screen` are both tested, since the break comes after the opacity
    // check. Each opacity is judged alone, not multiplied: 0.2 inside 0.2 still counts as seen.
    for (const QWidget *view = widget; view; view = view->parentWidget()) {
        if (const ViewLayer *layer = ViewLayer::existing(view); layer && layer->opacity() < 0.05)
            return true;
        if (view == screen)
            break;
    }
    return false;
}

// Inside a scrolled area and scrolled away, or cut away entirely by an ancestor.
bool outOfSight(const QWidget *widget, const QWidget *screen)
{
    // Starts in the widget's own coordinates; each round moves the rectangle into the parent's and
    // keeps only the part that the parent shows. A widget 20 px high at y 300 in a parent 200 px
    // high leaves nothing and is out of sight. One that is partly cut stays in sight, so that
    // checkInside can report it.
    QRect rect = widget->rect();
    const QWidget *view = widget;
    while (view && view != screen) {
        const QWidget *parent = view->parentWidget();
        if (!parent)
            break;
        rect = rect.translated(view->pos()).intersected(parent->rect());
        if (rect.isEmpty())
            return true;
        view = parent;
    }
    return false;
}

// Tells buttons that serve as bare tap areas from those that draw a box. The word is looked for
// anywhere in the button's own style sheet; a sheet inherited from a parent is not consulted.
bool transparentButton(const QAbstractButton *button)
{
    if (auto *push = qobject_cast<const QPushButton *>(button); push && push->isFlat())
        return true;
    return button->styleSheet().contains(QLatin1String("transparent"));
}

// A picture view without a picture that still shows as a box (an empty check box).
bool drawsBackground(const QWidget *widget)
{
    const ViewLayer *layer = ViewLayer::existing(widget);
    return layer && layer->backgroundColor().isValid() && layer->backgroundColor().alpha() > 0;
}

// Markup alone is not text: "<b></b>" comes out empty here, so checkLabel reports such a label as
// empty.
QString visibleText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void checkLabel(QLabel *label, QStringList &problems)
{
    // A QLabel shows either a picture or a text, so with a picture there is no text to measure.
    const bool hasPicture = !label->pixmap().isNull() || label->movie();
    if (hasPicture)
        return;
    if (visibleText(label->text()).trimmed().isEmpty()) {
        problems << QStringLiteral("empty text: %1").arg(describe(label));
        return;
    }
    if (label->wordWrap()) {
        // With word wrap the width is given and the height follows from it, so sizeHint() would
        // not tell whether the text fits. A label that needs 36 px passes at 34 px high and is
        // reported at 33.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + Slack)
            problems << QStringLiteral("clipped text: %1 needs %2 px high, has %3")
                            .arg(describe(label))
                            .arg(needed)
                            .arg(label->height());
        return;
    }
    // Without wrapping, the size hint is the room the whole text takes, margins included, so both
    // directions are compared.
    const QSize needed = label->sizeHint();
    if (needed.width() > label->width() + Slack || needed.height() > label->height() + Slack)
        problems << QStringLiteral("clipped text: %1 needs %2x%3 px, has %4x%5")
                        .arg(describe(label))
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(label->width())
                        .arg(label->height());
}

void checkButton(QAbstractButton *button, QStringList &problems)
{
    const QString text = button->text();
    if (text.trimmed().isEmpty()) {
        // An icon can stand in for a title, and a transparent button is not expected to show one.
        if (button->icon().isNull() && !transparentButton(button))
            problems << QStringLiteral("empty text: %1").arg(describe(button));
        return;
    }
    if (transparentButton(button) && button->palette().color(QPalette::ButtonText).alpha() == 0)
        return; // a tap area whose title is for accessibility only
    // The text is measured by itself, not through sizeHint(), which would add the style's padding
    // and report buttons whose title still fits.
    const QFontMetrics metrics(button->font());
    QString shown = text;
    // '&' marks the shortcut letter and is not drawn, so it must not add to the width.
    shown.remove(QLatin1Char('&'));
    int width = metrics.horizontalAdvance(shown);
    // Icon and title stand side by side: a title of 60 px with a 16 px icon needs 80 px, which
    // still passes in a button 78 px wide.
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    if (width > button->width() + Slack || metrics.height() > button->height() + Slack)
        problems << QStringLiteral("clipped text: %1 needs %2x%3 px, has %4x%5")
                        .arg(describe(button))
                        .arg(width)
                        .arg(metrics.height())
                        .arg(button->width())
                        .arg(button->height());
}

// A control that sticks out of its parent (or of the window) is cut where it does.
void checkInside(QWidget *widget, QWidget *screen, QStringList &problems)
{
    // Unlike in outOfSight, the rectangle is carried upwards unclipped, so an overhang stays
    // measurable against each ancestor in turn. The first one it sticks out of is reported, with
    // the position in that ancestor's coordinates, and ends the walk.
    QRect rect = widget->rect();
    for (QWidget *view = widget; view && view != screen; view = view->parentWidget()) {
        QWidget *parent = view->parentWidget();
        // Content may be larger than a scroll viewport, as a person can scroll to it, so neither
        // the viewport nor what lies above it is checked.
        if (!parent || isScrollViewport(parent))
            return;
        rect.translate(view->pos());
        // The parent is widened by Slack on each side: at x 190 in a parent 200 px wide, a control
        // may be 12 px wide but not 13.
        if (!parent->rect().adjusted(-Slack, -Slack, Slack, Slack).contains(rect)) {
            problems << QStringLiteral("cut off: %1 at %2,%3 %4x%5 outside %6 (%7x%8)")
                            .arg(describe(widget))
                            .arg(rect.x())
                            .arg(rect.y())
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(parent == screen ? QStringLiteral("the window") : describe(parent))
                            .arg(parent->width())
                            .arg(parent->height());
            return;
        }
    }
}

// A widget counts as its own ancestor. checkCovered asks in both directions to rule out relatives.
bool isAncestorOrSelf(const QWidget *ancestor, const QWidget *widget)
{
    for (const QWidget *view = widget; view; view = view->parentWidget()) {
        if (view == ancestor)
            return true;
    }
    return false;
}

// What lies on top at a few points of the control: a button must be reachable, a label must
// not lie under a button.
void checkCovered(QWidget *widget, QWidget *screen, QStringList &problems)
{
    // The centre and four points a quarter in from the edges; for 100x40 these four are 25,10,
    // 75,10, 25,30 and 75,30. An overlap that touches none of the five goes unreported.
    const QRect rect = widget->rect();
    const QList<QPoint> points { rect.center(), { rect.left() + rect.width() / 4, rect.top() + rect.height() / 4 },
        { rect.left() + rect.width() * 3 / 4, rect.top() + rect.height() / 4 },
        { rect.left() + rect.width() / 4, rect.top() + rect.height() * 3 / 4 },
        { rect.left() + rect.width() * 3 / 4, rect.top() + rect.height() * 3 / 4 } };
    const bool isButton = qobject_cast<QAbstractButton *>(widget) != nullptr;
    for (const QPoint &point : points) {
        // `screen` must be an ancestor of the widget for mapTo() to work. childAt() gives the
        // innermost visible child there and passes over widgets that let mouse events through.
        QWidget *top = screen->childAt(widget->mapTo(screen, point));
        // A hit on the widget's own child is part of it, and a hit on an ancestor lies behind it,
        // so neither is a cover.
        if (!top || isAncestorOrSelf(widget, top) || isAncestorOrSelf(top, widget))
            continue;
        auto *button = qobject_cast<QAbstractButton *>(top);
        const bool coveringButton = button && !transparentButton(button);
        // A button must not lie under anything unrelated to it. A label is reported only under a
        // button that draws itself, since a transparent tap area leaves it readable.
        if (isButton || coveringButton) {
            problems << QStringLiteral("under another: %1 lies under %2").arg(describe(widget), describe(top));
            return;
        }
    }
}

// The texts of a widget a person reads: none of a tap area whose title nobody sees.
QStringList shownTexts(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return { visibleText(label->text()) };
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (transparentButton(button) && button->palette().color(QPalette::ButtonText).alpha() == 0)
            return {};
        return { button->text() };
    }
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return { field->text().isEmpty() ? field->placeholderText() : field->text() };
    // QPlainTextEdit and QTextEdit do not derive from each other, so each needs its own branch.
    if (auto *area = qobject_cast<const QPlainTextEdit *>(widget))
        return { area->toPlainText().isEmpty() ? area->placeholderText() : area->toPlainText() };
    if (auto *area = qobject_cast<const QTextEdit *>(widget))
        return { area->toPlainText().isEmpty() ? area->placeholderText() : area->toPlainText() };
    return {};
}

} // namespace

// A null window or screen gives an empty list, the same answer as when nothing is wrong. `screen`
// must be `window` or lie inside it, as the checks climb parents up to `window`.
QStringList lookProblems(QWidget *window, QWidget *screen)
{
    QStringList problems;
    if (!window || !screen)
        return problems;
    const QList<QWidget *> widgets = screen->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // isVisibleTo() asks whether the widget would show if `window` did, so a window that is
        // itself hidden does not empty the result.
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        auto *label = qobject_cast<QLabel *>(widget);
        auto *button = qobject_cast<QAbstractButton *>(widget);
        auto *image = qobject_cast<ImageView *>(widget);
        auto *field = qobject_cast<QLineEdit *>(widget);
        if (!label && !button && !image && !field)
            continue;
        // Measured up to the window, not the screen, so a fade or a cut above the screen counts
        // too.
        if (faded(widget, window) || outOfSight(widget, window))
            continue;
        if (label)
            checkLabel(label, problems);
        if (button)
            checkButton(button, problems);
        // A running picture (movie) or a drawn background is enough; only a view with none of
        // these is reported.
        if (image && image->image().isNull() && !image->movie() && !drawsBackground(image))
            problems << QStringLiteral("no picture: %1").arg(describe(image));
        // A tap area that draws nothing cannot look cut off.
        if (!button || !transparentButton(button))
            checkInside(widget, window, problems);
        if (button || label)
            checkCovered(widget, window, problems);
    }
    return problems;
}

// Uses the same gate as lookProblems but looks at every widget type that shownTexts knows,
// multi-line text areas included.
QStringList englishTexts(QWidget *window, QWidget *screen, const QStringList &data)
{
    static const QRegularExpression address(QStringLiteral("\\S+@\\S+\\.\\w+"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList found;
    if (!window || !screen)
        return found;
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (faded(widget, window) || outOfSight(widget, window))
            continue;
        for (const QString &text : shownTexts(widget)) {
            QString rest = text;
            rest.remove(address);
            rest = rest.trimmed();
            // The whole remaining text must equal an entry of `data`, in any case: with "Jane" in
            // the list "JANE" passes, but "Hello Jane" is reported.
            if (rest.contains(latin) && !data.contains(rest, Qt::CaseInsensitive))
                found << QStringLiteral("%1 shows \"%2\"").arg(describe(widget), text.simplified().left(60));
        }
    }
    return found;
}

} // namespace Demo
