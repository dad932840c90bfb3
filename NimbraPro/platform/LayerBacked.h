#pragma once

#include "ViewLayer.h"
#include "ViewProperties.h"

namespace NimbraPro {

// Gives a QWidget subclass the phone platform's view members: its layer, tag, accessibility
// identifier, alpha and user-interaction switch. The same values are reachable for any
// QWidget through ViewLayer and the free functions of ViewProperties.h.
template<typename Base> class LayerBacked : public Base
{
public:
    using Base::Base;

    ViewLayer *layer() { return ViewLayer::of(this); }

    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }

    QString accessibilityIdentifier() const { return NimbraPro::accessibilityIdentifier(this); }
    void setAccessibilityIdentifier(const QString &identifier)
    {
        NimbraPro::setAccessibilityIdentifier(this, identifier);
    }

    double alpha() const { return viewAlpha(this); }
    void setAlpha(double alpha) { setViewAlpha(this, alpha); }

    bool isUserInteractionEnabled() const { return NimbraPro::isUserInteractionEnabled(this); }
    void setUserInteractionEnabled(bool enabled) { NimbraPro::setUserInteractionEnabled(this, enabled); }

    // Background colour of the view, painted by its layer; invalid for none.
    QColor backgroundColor() const
    {
        const ViewLayer *existing = ViewLayer::existing(this);
        return existing ? existing->backgroundColor() : QColor();
    }
    void setBackgroundColor(const QColor &color) { layer()->setBackgroundColor(color); }
};

} // namespace NimbraPro
