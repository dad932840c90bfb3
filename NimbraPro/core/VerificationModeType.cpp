/*
 * Turns a mode text into its enum value by comparing a lower-cased copy; "image_only" has no
 * branch because it equals the fallback.
 */
#include "VerificationModeType.h"

namespace NimbraPro {

VerificationModeType verificationModeFromString(const QString &text)
{
    const QString lowered = text.toLower();
    if (lowered == QLatin1String("video_only"))
        return VerificationModeType::videoOnly;
    if (lowered == QLatin1String("any"))
        return VerificationModeType::any;
    return VerificationModeType::imageOnly;
}

} // namespace NimbraPro
