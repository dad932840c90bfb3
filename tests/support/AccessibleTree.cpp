/*
 * Checks what assistive technology would be told about a window and returns the problems as
 * readable lines. walk() goes through the accessible tree, notes controls without a usable name
 * and collects the objects reported as visible. coveredScreens() works out from the controllers
 * which screens lie under a presented one, and a screen found in both sets is reported as well. An
 * empty list means that no problem was found.
 */
#include "AccessibleTree.h"

#include "NimbraPro/platform/ViewController.h"

#include <QAccessible>
#include <QSet>
#include <QWidget>

namespace NimbraPro::Testing {

namespace {

// Roles a person operates: each is read out by its name.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// A name reads as words or numbers, not as a picture of a sign ("?", "⤢", "✕").
bool readsAsText(const QString &name)
{
    for (const QChar character : name) {
        if (character.isLetterOrNumber())
            return true;
    }
    return false;
}

QString describe(QAccessibleInterface *interface)
{
    // An accessible interface need not have a QObject behind it, in which case "?" stands for the
    // class. A button named ok reads as "QPushButton#ok (role 0x2b)".
    QObject *object = interface->object();
    QString text = object ? QString::fromLatin1(object->metaObject()->className()).section(QLatin1String("::"), -1)
                          : QStringLiteral("?");
    if (object && !object->objectName().isEmpty())
        text += QLatin1Char('#') + object->objectName();
    text += QStringLiteral(" (role 0x%1)").arg(int(interface->role()), 0, 16);
    return text;
}

void walk(QAccessibleInterface *interface, QSet<const QObject *> &showing, QStringList &problems, int depth)
{
    // The depth limit ends the walk should the tree ever lead back into itself.
    if (!interface || !interface->isValid() || depth > 64)
        return;
    if (interface->state().invisible)
        return; // hidden, with everything in it
    // Filled for each visible node, not just for controls, as screens are looked up here later.
    if (QObject *object = interface->object())
        showing.insert(object);
    if (isControl(interface->role())) {
        const QString name = interface->text(QAccessible::Name).simplified();
        if (name.isEmpty())
            problems << QStringLiteral("no name: %1").arg(describe(interface));
        else if (!readsAsText(name))
            problems << QStringLiteral("a glyph for a name: %1 \"%2\"").arg(describe(interface), name);
    }
    for (int index = 0; index < interface->childCount(); ++index)
        walk(interface->child(index), showing, problems, depth + 1);
}

// The screens a presented controller lies over: every screen in its presenter's context that
// neither holds it nor is inside it.
QList<const ViewController *> coveredScreens(QWidget *window)
{
    QList<ViewController *> screens = window->findChildren<ViewController *>();
    // findChildren() leaves out the window itself, which may be a screen too.
    if (auto *root = qobject_cast<ViewController *>(window))
        screens.prepend(root);
    QList<const ViewController *> covered;
    for (const ViewController *presented : std::as_const(screens)) {
        const ViewController *context = presented->presentingViewController();
        // A controller inside a parent is skipped, as is one that is hidden or was not presented.
        if (!context || !presented->isVisible() || presented->parentViewController())
            continue;
        for (const ViewController *screen : std::as_const(screens)) {
            // Being visible as a widget is no contradiction to being covered: such a screen is
            // still shown, just underneath. The last condition keeps a screen under two presented
            // controllers from being listed twice.
            if (screen != presented && context->isAncestorOf(screen) && !screen->isAncestorOf(presented)
                && !presented->isAncestorOf(screen) && screen->isVisible() && !covered.contains(screen))
                covered << screen;
        }
    }
    return covered;
}

} // namespace

QStringList accessibleTreeProblems(QWidget *window)
{
    QStringList problems;
    if (!window)
        return { QStringLiteral("no window") };
    QSet<const QObject *> showing;
    // Must run before the loop below, which relies on the filled set.
    walk(QAccessible::queryAccessibleInterface(window), showing, problems, 0);
    for (const ViewController *screen : coveredScreens(window)) {
        if (showing.contains(screen))
            problems
                << QStringLiteral("covered screen reported as showing: %1")
                       .arg(QString::fromLatin1(screen->metaObject()->className()).section(QLatin1String("::"), -1));
    }
    return problems;
}

} // namespace NimbraPro::Testing
