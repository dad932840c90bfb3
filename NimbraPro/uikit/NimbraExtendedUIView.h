#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QWidget>

class QMouseEvent;

namespace NimbraPro {

// The kit's plain container view.
class NimbraExtendedUIView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUIView(QWidget *parent = nullptr);

protected:
    // Press and move go on to the parent widget after QWidget's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
};

} // namespace NimbraPro
