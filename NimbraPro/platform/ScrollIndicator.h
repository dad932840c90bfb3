#pragma once

#include <QWidget>

class QAbstractScrollArea;

namespace NimbraPro {

// The phone's thin scroll indicator: a 3-point rounded bar over the right edge of a scrolled
// area, drawn on top of the content instead of a desktop scroll bar that takes its own strip
// (and covers the screen's right edge). The area still scrolls by wheel, drag and code.
class ScrollIndicator : public QWidget
{
public:
    // Turns the area's vertical scroll bar off and lays an indicator over it; the indicator
    // belongs to the area. Calling it again returns the indicator already there.
    static ScrollIndicator *attach(QAbstractScrollArea *area);
    static ScrollIndicator *of(const QAbstractScrollArea *area);

    static constexpr int thickness = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScrollIndicator(QAbstractScrollArea *area);
    void place();

    QAbstractScrollArea *m_area;
};

} // namespace NimbraPro
