#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QScrollArea>

class QMouseEvent;

namespace NimbraPro {

// The kit's scroll view, a member of the extended-view family.
class NimbraExtendedUIScrollView : public LayerBacked<QScrollArea>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUIScrollView(QWidget *parent = nullptr);

    // As QScrollArea::setWidget, but the content keeps a transparent background (QScrollArea
    // fills it), so the scroll view's own background shows behind it.
    void setWidget(QWidget *content);

protected:
    // Press and move go on to the parent widget after QScrollArea's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace NimbraPro
