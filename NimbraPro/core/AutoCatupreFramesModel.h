#pragma once

#include <QColor>
#include <QImage>
#include <memory>
#include <optional>

namespace NimbraPro {

// One frame the automatic-capture service accepted, kept by the capture screen while
// automatic capture runs; the hand-over takes the most confident one.
class AutoCatupreFramesModel
{
public:
    double confidenceLevel = 0; // "clear_conf" of the service's reply
    std::optional<QImage> croppedImage; // the frame region when the frame was collected
    std::optional<QImage> originalImage; // the full frame when the frame was collected
};

using AutoCatupreFramesModelPtr = std::shared_ptr<AutoCatupreFramesModel>;

// Colours shared by the appearance defaults and the kit's controls, made on first use.
// A light grey-blue (239, 241, 246) at alpha 0.8462514.
const QColor &proofRecordLightGreyBlue();
// A grey (183, 183, 183) at alpha 0.3966005.
const QColor &proofRecordShadowGrey();

} // namespace NimbraPro
