#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QTextEdit>

class QMouseEvent;

namespace NimbraPro {

// The kit's text view.
class NimbraExtendedUITextView : public LayerBacked<QTextEdit>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUITextView(QWidget *parent = nullptr);
    explicit NimbraExtendedUITextView(const QString &text, QWidget *parent = nullptr);

protected:
    // Press and move go on to the parent widget after QTextEdit's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
};

} // namespace NimbraPro
