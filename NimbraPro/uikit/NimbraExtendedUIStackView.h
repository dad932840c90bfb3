#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include "NimbraPro/platform/StackView.h"

class QMouseEvent;

namespace NimbraPro {

// The kit's stack view.
class NimbraExtendedUIStackView : public LayerBacked<StackView>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUIStackView(QWidget *parent = nullptr);
    explicit NimbraExtendedUIStackView(Axis axis, QWidget *parent = nullptr);

protected:
    // Press and move go on to the parent widget after StackView's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
};

} // namespace NimbraPro
