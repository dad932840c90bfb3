#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace NimbraPro {

class ActivityIndicatorView;

// Covers a screen with a spinner while its pictures are read or prepared off the main thread:
// the screen keeps drawing, takes no input meanwhile, and gets its focus back afterwards.
class BusyOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget *screen);

    // Shows it over the whole screen (again: counted, so nested work keeps it up).
    void begin();
    void end();
    bool isBusy() const { return m_depth > 0; }
    // A way out of a wait that may be long: a Cancel button under the spinner (and Escape) runs
    // `cancel`. Until the overlay ends.
    void offerCancel(std::function<void()> cancel);
    QPushButton *cancelButton() const { return m_cancel; }
    ActivityIndicatorView *indicator() const { return m_indicator; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitScreen();

    void cancelWait();

    ActivityIndicatorView *m_indicator;
    QPushButton *m_cancel;
    std::function<void()> m_onCancel;
    QPointer<QWidget> m_focusBefore;
    int m_depth = 0;
};

} // namespace NimbraPro
