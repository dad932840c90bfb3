/*
 * Builds two shared translucent colours on first call; channels are divided by 255 because
 * fromRgbF takes fractions from 0 to 1.
 */
#include "AutoCaptureFramesModel.h"

namespace NimbraPro {

const QColor &proofRecordLightGreyBlue()
{
    static const QColor colour = QColor::fromRgbF(239 / 255.0f, 241 / 255.0f, 246 / 255.0f, 0.8462514f);
    return colour;
}

const QColor &proofRecordShadowGrey()
{
    static const QColor colour = QColor::fromRgbF(183 / 255.0f, 183 / 255.0f, 183 / 255.0f, 0.3966005f);
    return colour;
}

} // namespace NimbraPro
