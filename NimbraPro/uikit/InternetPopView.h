#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace NimbraPro {

class ImageView;

// The internet-issue pop-up's layout: a warning icon with the "no internet" title and hint,
// laid over the view's whole bounds. Texts come from the phrase store when it is made.
class InternetPopView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit InternetPopView(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_contentView; }
    QPointer<ImageView> iconImage;
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> messageLabel;

protected:
    virtual QWidget *loadViewFromNib();
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_contentView;
};

} // namespace NimbraPro
