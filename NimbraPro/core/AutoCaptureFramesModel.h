#pragma once

#include <QColor>
#include <QImage>
#include <memory>
#include <optional>

namespace NimbraPro {

// A frame the automatic-capture service accepted. The capture screen keeps the most
// confident one while automatic capture runs, and hands it over.
class AutoCaptureFramesModel
{
public:
    double confidenceLevel = 0; // "clear_conf" of the service's reply
    std::optional<QImage> croppedImage; // the frame region when the frame was collected
    // The full frame when the frame was collected; the capture screen keeps the camera's
    // frame here and fits it to the screen only when it hands the frame over.
    std::optional<QImage> originalImage;
};

using AutoCaptureFramesModelPtr = std::shared_ptr<AutoCaptureFramesModel>;

// Colours shared by the appearance defaults and the kit's controls, made on first use.
// A light grey-blue (239, 241, 246) at alpha 0.8462514.
const QColor &proofRecordLightGreyBlue();
// A grey (183, 183, 183) at alpha 0.3966005.
const QColor &proofRecordShadowGrey();

} // namespace NimbraPro
