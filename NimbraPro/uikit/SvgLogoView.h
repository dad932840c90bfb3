#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace NimbraPro {

// Draws an SVG document natively (no scripts; images it references by file or address are
// left out), scaled to fit the view and centred. Shows nothing while it has no readable
// document.
class SvgLogoView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit SvgLogoView(QWidget *parent = nullptr);

    // Replaces the document; false (and an empty view) when the bytes are no readable SVG.
    bool loadSvg(const QByteArray &svg);
    bool hasDocument() const { return m_valid; }
    QByteArray svg() const { return m_svg; }

    // The document as drawn at the view's size now (transparent where it draws nothing).
    QImage renderedImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray m_svg;
    bool m_valid = false;
};

} // namespace NimbraPro
