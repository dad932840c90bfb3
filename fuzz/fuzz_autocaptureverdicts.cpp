// The auto-capture socket's verdict texts, read as the capture screen reads each one.
#include "FuzzSupport.h"

#include "NimbraPro/scenes/capture/AutoCaptureMessages.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<AutoCaptureMessages::Reply> reply = AutoCaptureMessages::parseReply(Fuzz::text(data, size));
    if (!reply)
        return 0;
    // The answers are dropped; these calls only have to return for whatever the parser accepted.
    reply->resultMessage();
    reply->confidence();
    // Both sizes are optional, so the oval test runs only when the two are present; 0x0 and 1x1
    // try degenerate frames.
    if (reply->faceWidth && reply->faceHeight) {
        for (const auto &[width, height] : { std::pair { 640, 480 }, std::pair { 0, 0 }, std::pair { 1, 1 } })
            AutoCaptureMessages::faceFillsLargeOval(*reply->faceWidth, *reply->faceHeight, width, height);
    }
    return 0;
}
