#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QLabel>

class QMouseEvent;

namespace NimbraPro {

// The kit's label.
class NimbraExtendedUILabel : public LayerBacked<QLabel>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUILabel(QWidget *parent = nullptr);
    explicit NimbraExtendedUILabel(const QString &text, QWidget *parent = nullptr);

protected:
    // Press and move go on to the parent widget after QLabel's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
};

} // namespace NimbraPro
