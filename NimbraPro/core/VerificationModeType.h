#pragma once

#include <QString>

namespace NimbraPro {

// Which proofs a service accepts.
enum class VerificationModeType {
    videoOnly,
    imageOnly,
    any,
};

// "video_only", "image_only" or "any" in any letter case; every other text gives imageOnly.
VerificationModeType verificationModeFromString(const QString &text);

} // namespace NimbraPro
