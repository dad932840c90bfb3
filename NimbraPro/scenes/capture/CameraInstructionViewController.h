#pragma once

#include "CameraInstructionViewModel.h"

#include "NimbraPro/platform/ViewController.h"

#include <QPointF>
#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class StackView;
class SwipeGestureRecognizer;

// The instruction sheet: on a darkened backdrop, one of four cards (face and consent,
// document, address with an identity document, any other address proof) with a grabber, a
// title, instruction lines and pictures. It closes on the view model's dismissSelf, on a drag
// down past 150 points or faster than 1000 points a second, or on a downward swipe.
class CameraInstructionViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "CameraInstructionViewController";
    static constexpr const char *ScreenName = "CameraInstruction Screen";
    static constexpr double dismissThreshold = 150;
    static constexpr double dismissVelocity = 1000;

    explicit CameraInstructionViewController(
        std::unique_ptr<CameraInstructionViewModel> viewModel, QWidget *parent = nullptr);
    ~CameraInstructionViewController() override;

    std::unique_ptr<CameraInstructionViewModel> viewModel;

    // Outlets.
    QPointer<QWidget> blurView;
    QPointer<QWidget> documentView;
    QPointer<QLabel> titleForInstructions;
    QPointer<QLabel> docLabel1, docLabel2, docLabel3, docLabel4, docLabel5;
    QPointer<ImageView> doctInstImage1, doctInstImage2, doctInstImage3, doctInstImage4, doctInstImage5;
    QPointer<QWidget> gestureLineView;
    QPointer<QWidget> swipeDownView;
    QPointer<QWidget> docInstWarnView;
    QPointer<QLabel> docInstWarnLabel;
    QPointer<QLabel> expiryPeriodLabel;

    QPointer<QWidget> commonInstructionView;
    QPointer<QLabel> commonInstructionTopLabel;
    QPointer<QLabel> commonLabel1, commonLabel2, commonLabel3;
    QPointer<ImageView> commonImage1, commonImage2, commonImage3;
    QPointer<QWidget> commonGestureLineView;
    QPointer<QWidget> commonSwipeDownView;
    QPointer<StackView> commonStack;

    QPointer<QWidget> addressView;
    QPointer<QLabel> addressInstructionTopLabel;
    QPointer<QLabel> addressLabel1, addressLabel2, addressLabel3, addressLabel4;
    QPointer<ImageView> addressImage1, addressImage2, addressImage3, addressImage4;
    QPointer<QWidget> addressGestureLineView;
    QPointer<QWidget> addressSwipeDownView;
    QPointer<QWidget> addressInstWarnView;
    QPointer<QLabel> addressInstWarnLabel;
    QPointer<QWidget> addressTextView;
    QPointer<QLabel> addressTextLabel;

    QPointer<QWidget> addressAnyView;
    QPointer<QLabel> addressAnyInstructionTopLabel;
    QPointer<QLabel> addressAnyLabel1, addressAnyLabel2;
    QPointer<ImageView> addressAnyImage1, addressAnyImage2;
    QPointer<QWidget> addressAnyGestureLineView;
    QPointer<QWidget> addressAnySwipeDownView;
    QPointer<QWidget> addressAnyInstWarnView;
    QPointer<QLabel> addressAnyInstWarnLabel;
    QPointer<QWidget> addressAnyTextView;
    QPointer<QLabel> addressAnyTextLabel;

    // The panel's drag recogniser, from the turn after the load.
    QPointer<PanGestureRecognizer> panGesture;
    QPointer<SwipeGestureRecognizer> swipeGesture;
    QPointF originalPosition;

    // Actions.
    void handlePanGesture(GestureRecognizer &recognizer);
    void respondToSwipeGesture(GestureRecognizer &recognizer);

    // Whether a drag released at this downward translation and speed closes the sheet.
    static bool dragCloses(double translationY, double velocityY);
    // The panel on screen, if one was chosen.
    QWidget *shownPanel() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildViews();
    void setUp();
    void setTitleAndGestures();
    void setPeriodLine();
    void handleOutput(CameraInstructionOutput output);
    void showPanel(QWidget *panel);
    void placePanels();

    double m_lastDragTime = 0;
    double m_lastDragY = 0;
    double m_dragVelocity = 0;
};

} // namespace NimbraPro
