#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include "NimbraPro/platform/ImageView.h"

class QMouseEvent;

namespace NimbraPro {

// The kit's image view.
class NimbraExtendedUIImageView : public LayerBacked<ImageView>
{
    Q_OBJECT
public:
    explicit NimbraExtendedUIImageView(QWidget *parent = nullptr);
    explicit NimbraExtendedUIImageView(const QImage &image, QWidget *parent = nullptr);
    NimbraExtendedUIImageView(const QImage &image, const QImage &highlightedImage, QWidget *parent = nullptr);

protected:
    // Press and move go on to the parent widget after ImageView's own handling; release ends here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
};

} // namespace NimbraPro
