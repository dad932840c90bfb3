#include "StackViewOrder.h"

#include "NimbraPro/platform/StackView.h"

#include <algorithm>

namespace NimbraPro {

void reverseArrangedSubviews(StackView *stackView, bool relayout)
{
    if (!stackView)
        return;
    QList<QWidget *> views = stackView->arrangedSubviews();
    for (QWidget *view : views)
        stackView->removeArrangedSubview(view);
    std::reverse(views.begin(), views.end());
    // Raising last-first puts the views back in reversed drawing order; they stay subviews
    // throughout, so none of them is hidden on the way.
    for (QWidget *view : views)
        view->raise();
    for (QWidget *view : views)
        stackView->addArrangedSubview(view);
    // The order now reads right to left by itself; the stack must not turn it round again.
    stackView->setFollowsLayoutDirection(!stackView->followsLayoutDirection());
    if (relayout) {
        for (QWidget *view : views) {
            view->updateGeometry();
            view->update();
        }
    }
}

} // namespace NimbraPro
