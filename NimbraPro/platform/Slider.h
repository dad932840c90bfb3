#pragma once

#include <QSlider>

namespace NimbraPro {

// A horizontal slider that holds a fractional value between its minimum and maximum (the
// phone's slider holds a float). The value set is kept as given, pinned to the bounds; the
// track is drawn at a fine resolution. valueChanged() reports the user's moves only.
class Slider : public QSlider
{
    Q_OBJECT
public:
    static constexpr int Resolution = 10000;

    explicit Slider(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double minimumValue() const { return m_minimum; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return m_maximum; }
    void setMaximumValue(double maximum);

    // Moves the thumb to `value` as the user would.
    void userMoveTo(double value);

signals:
    void valueChanged(double value);

private:
    void place();
    double valueAt(int position) const;

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 1;
    bool m_placing = false;
};

} // namespace NimbraPro
