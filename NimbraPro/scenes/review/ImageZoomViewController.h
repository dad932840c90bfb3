#pragma once

#include "ImageZoomViewModelImpl.h"

#include "NimbraPro/platform/ViewController.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPushButton;
class QScrollArea;

namespace NimbraPro {

class BusyOverlay;
class ImageView;
class PinchGestureRecognizer;
class TapGestureRecognizer;

// The rectangle (content coordinates) a zoom toggle at `point` zooms to: back to the minimum
// scale when magnified, else to the maximum, centred on the point.
QRectF zoomToggleRect(
    double currentScale, double minimumScale, double maximumScale, const QSizeF &frame, const QPointF &point);

// One image full screen, magnified by pinching (1.0 to 3.0) and by double taps, with a back
// button. Opened from the proof preview it starts magnified around the screen's centre.
class ImageZoomViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr double minimumZoomScale = 1.0;
    static constexpr double maximumZoomScale = 3.0;

    explicit ImageZoomViewController(std::unique_ptr<ImageZoomViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~ImageZoomViewController() override;

    ImageZoomViewModelImpl &viewModel() const { return *m_viewModel; }

    // Outlets.
    QScrollArea *imageScrollView() const { return m_scrollView; }
    ImageView *imageViewToZoom() const { return m_imageView; }
    QPushButton *backButton() const { return m_backButton; }
    ImageView *backImage() const { return m_backImage; }
    TapGestureRecognizer *doubleTapRecognizer() const { return m_doubleTap; }
    PinchGestureRecognizer *pinchRecognizer() const { return m_pinch; }
    BusyOverlay *busyOverlay() const { return m_busy; }
    // True from opening until the picture is decoded on a worker.
    bool isDecoding() const { return m_decoding; }
    // The pixel size the picture is decoded to fit: the screen at the largest magnification.
    static QSize decodedSizeLimit();

    double zoomScale() const { return m_zoomScale; }
    // The visible part's top-left corner, in magnified content coordinates.
    QPointF contentOffset() const;
    // Zooms so that `rect` (content coordinates at scale 1) fills the scroll view.
    void zoomToRect(const QRectF &rect);
    // The zoom toggle at a point in content coordinates at scale 1.
    void toggleZoom(const QPointF &point);
    void backAction();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void decodeImage();
    void setZoomScale(double scale, const QPointF &anchor);
    void layoutContent();
    void scrollTo(const QPointF &offset);

    std::unique_ptr<ImageZoomViewModelImpl> m_viewModel;
    QScrollArea *m_scrollView = nullptr;
    ImageView *m_imageView = nullptr;
    QPushButton *m_backButton = nullptr;
    ImageView *m_backImage = nullptr;
    TapGestureRecognizer *m_doubleTap = nullptr;
    PinchGestureRecognizer *m_pinch = nullptr;
    BusyOverlay *m_busy = nullptr;
    bool m_decoding = false;
    double m_zoomScale = minimumZoomScale;
    double m_pinchStartScale = minimumZoomScale;
    QSizeF m_laidOutFrame;
    bool m_openingZoomDone = false;
};

} // namespace NimbraPro
