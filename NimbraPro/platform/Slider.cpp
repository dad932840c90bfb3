/*
 * Keeps a double as the real value and treats the integer track position as a drawing of it. User
 * actions and drags turn a position into a value through userMoveTo(), which emits valueChanged();
 * setValue() from code stays silent. Both end in place().
 */
#include "Slider.h"

#include <cmath>

namespace NimbraPro {

Slider::Slider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, Resolution);
    connect(this, &QSlider::actionTriggered, this, [this](int) {
        // sliderPosition() already holds where the user's action takes the thumb.
        userMoveTo(valueAt(sliderPosition()));
    });
    connect(this, &QSlider::sliderMoved, this, [this](int position) { userMoveTo(valueAt(position)); });
}

void Slider::setValue(double value)
{
    if (std::isnan(value))
        return;
    m_value = std::clamp(value, m_minimum, m_maximum);
    place();
}

void Slider::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    // The bounds must be in order before setValue() pins to them, as std::clamp requires: a
    // minimum of 2 over 0 to 1 makes both bounds 2.
    if (m_maximum < m_minimum)
        m_maximum = m_minimum;
    setValue(m_value);
}

void Slider::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    if (m_minimum > m_maximum)
        m_minimum = m_maximum;
    setValue(m_value);
}

void Slider::userMoveTo(double value)
{
    if (m_placing || std::isnan(value))
        return;
    const double before = m_value;
    setValue(value);
    if (m_value != before)
        emit valueChanged(m_value);
}

void Slider::place()
{
    // Moving the base slider while the thumb is held emits sliderMoved; the flag makes
    // userMoveTo() ignore it, so the rounded position never overwrites the exact value.
    m_placing = true;
    const double span = m_maximum - m_minimum;
    // With bounds 0 and 1, 0.25 lands on 2500. Equal bounds give 0 instead of a division by zero.
    const int position = span > 0 ? int(std::lround((m_value - m_minimum) / span * Resolution)) : 0;
    QSlider::setValue(position);
    setSliderPosition(position);
    m_placing = false;
}

double Slider::valueAt(int position) const
{
    return m_minimum + (m_maximum - m_minimum) * double(position) / Resolution;
}

} // namespace NimbraPro
