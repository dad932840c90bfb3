#pragma once

#include <QColor>
#include <QList>
#include <functional>

class QAbstractButton;
class QWidget;

namespace NimbraPro {

// The keyboard follows what a person can reach with the pointer in the kit's windows:
//   - a widget under a presented controller (consent, alerts, sheets, pickers) or inside a
//     view that takes no touches (a screen under a loader) takes no focus and no keys; a focus
//     it is given goes to what covers it and comes back when the cover goes;
//   - Return or Enter that nothing inside a view takes clicks the view's primary button when
//     it shows and is enabled; Escape runs the view's escape action (an alert's cancel, a
//     sheet's close); with the focus on no screen in particular, the screen that shows answers;
//   - Tab and Shift+Tab visit the fields (text, number, slider, choice) that show, are
//     enabled and are not covered, in reading order (rows from the top, right to left in a
//     right-to-left layout), also those a scroll area holds out of view, which it scrolls to.
// The kit's windows install it while one of them is open; it leaves every other window alone.
namespace KeyboardCover {

void install();
void uninstall();

// The screen's primary action for Return and Enter.
void setPrimaryButton(QWidget *view, QAbstractButton *button);
QAbstractButton *primaryButton(const QWidget *view);
// What Escape does on the view (a sheet's close, an alert's cancel action).
void setEscapeAction(QWidget *view, std::function<void()> action);

// The mark a focused text field shows: the kit's theme colour.
QColor focusMarkColor();
void setFocusMarkColor(const QColor &color);

// Whether `widget` is in a kit window and covered (by a presented controller or a view that
// takes no touches).
bool isCovered(const QWidget *widget);

// While it shows, `view` (a list laid over its window) covers what is under it as a presented
// controller's container does; it calls coverShown, coverGoing and coverGone as one does.
void setCoversWhileShown(QWidget *view);

// A presented controller's container shows: it takes the focus from what it covers.
void coverShown(QWidget *container);
// The container is about to hide for good: the focus inside it is let go first, as hiding a
// widget with the focus hands it to the next one in the window's chain.
void coverGoing(QWidget *container);
// The container is hidden for good: the focus it took goes back, if that widget can have it.
void coverGone(QWidget *container);

// The presented controller's container that covers everything else in `window`, if any.
QWidget *topCover(QWidget *window);
// The presented controller's container that shows over the other children of `widget`, if any.
QWidget *coverOfChildren(const QWidget *widget);

// The widgets of `root` that Tab visits, in reading order.
QList<QWidget *> tabOrder(QWidget *root);

} // namespace KeyboardCover

} // namespace NimbraPro
