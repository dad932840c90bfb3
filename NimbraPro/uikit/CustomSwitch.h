#pragma once

#include "NimbraExtendedUIView.h"
#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewAnimation.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace NimbraPro {

// Told of every change the user makes to a CustomSwitch.
class CustomSwitchDelegate
{
public:
    virtual ~CustomSwitchDelegate() = default;
    virtual void switchToggled(bool isOn, int tag) = 0;
};

// A small two-state toggle: a pill-shaped track with a text and a round knob that slides
// along it. A tap on the track toggles it; a right swipe on the knob turns it on, a left swipe
// off, whatever its state. Every user change reaches the delegate, also one that repeats the
// current state. Nothing is drawn in a state until the owner calls a state operation
// (setOffSilently() to start).
class CustomSwitch : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    // The track's size, and the knob's distance from the track's trailing edge in each state.
    static constexpr int trackWidth = 48;
    static constexpr int trackHeight = 24;
    static constexpr int knobSize = 20;
    static constexpr double onTrailing = 2;
    static constexpr double offTrailing = 26;
    static constexpr double slideDuration = 0.6;
    static constexpr int labelEdge = 3; // the text's distance from the track's end

    explicit CustomSwitch(QWidget *parent = nullptr);
    ~CustomSwitch() override;

    // Outlets.
    QPointer<NimbraExtendedUIView> switchMainView;
    QPointer<QLabel> NALabel;
    QPointer<NimbraExtendedUIView> circleView;
    QPointer<LayoutConstraint> trailingCircleView;
    QPointer<LayoutConstraint> topSpace;

    bool isSwitchTrue = false;
    // The owner's identifier of this switch, passed back with every change.
    int witchTag = 0;
    // Not owned; must outlive the switch or be cleared.
    CustomSwitchDelegate *delegate = nullptr;

    // Builds the track, the label and the knob with the switch as owner of the outlets.
    virtual QWidget *loadViewFromNib();
    virtual void setupGestures();
    virtual void setOn();
    virtual void setOff();
    virtual void setOffSilently();

    // The tap on the track: toggles.
    void changeSwitch();
    // A swipe on the knob: right turns on, left turns off.
    void handleGesture(SwipeGestureRecognizer::Direction direction);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState(bool on, bool notify);
    double knobX(double trailing) const;
    void layoutTrack();
    void placeLabel();

    QPointer<QWidget> m_contentView;
    QPointer<TapGestureRecognizer> m_tap;
    std::shared_ptr<ViewAnimation> m_slide;
};

} // namespace NimbraPro
