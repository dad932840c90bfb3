#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace NimbraPro {

using ImageSlot = std::optional<QImage>;
using ImageSlots = std::vector<ImageSlot>;

// Image slots filled from the kit's resources by loadDefaultImages (none when the kit has no
// image of the slot's name). Images have the device profile's render scale as pixel ratio.
extern ImageSlot logoImage; // white logo in dark mode, black otherwise
extern ImageSlot logoWhiteImage;
extern ImageSlot userIconImage;
extern ImageSlot docNumberImage;
extern ImageSlot dobIconImage;
extern ImageSlot checkBoxImage;
extern ImageSlot checkDarkImage;
extern ImageSlot languageWorldIconImage;
extern ImageSlot dropDownLanguageImage;
extern ImageSlot cameraIconImage;
extern ImageSlot uploadCloudIconImage;
extern ImageSlot recordVideoIconImage;
extern ImageSlot pdfIconImage;
extern ImageSlot videoIconImage;
extern ImageSlot photoIconImage;
extern ImageSlot backChevronImage;
extern ImageSlot radioOnImage;
extern ImageSlot radioOffImage;
extern ImageSlot flashEnabledImage;
extern ImageSlot flashDisabledImage;
extern ImageSlot removeImage;
extern ImageSlot calenderImage;
extern ImageSlot downArrowImage;
extern ImageSlot phoneServiceIconImage;
extern ImageSlot emailServiceIconImage;
extern ImageSlot mailIconImage;
extern ImageSlot otpIconImage;
extern ImageSlot infoWarningImage;
extern ImageSlot retryReasonArrowImage;
extern ImageSlot hintImage;

// Instruction pictures; the n-th slot of a group holds the n-th picture.
extern ImageSlots faceInstImages;
extern ImageSlots faceInstructionImages;
extern ImageSlots addressImages;
extern ImageSlots consentImages;
extern ImageSlots docInstImages;
extern ImageSlots drivingLicenseImages;
extern ImageSlots creditCardImages;
extern ImageSlots passportImages;
extern ImageSlots addressPassportImages;
extern ImageSlots addressIdImages;
extern ImageSlots addressDrivingLicenseImages;

// The custom logo of the service's theme: an SVG payload as sent (Base64 text of the SVG
// document), or a decoded raster image.
extern std::optional<QString> customLogoSVG;
extern std::optional<QImage> customLogoImage;

class AppAssetsConfiguration
{
public:
    // Fills every slot from the kit's resources.
    static void loadDefaultImages();
    // Reads a custom logo from a data URI: an "svg+xml" header keeps the payload text in
    // customLogoSVG; any other header decodes a Base64 image into customLogoImage. A text
    // that yields neither changes nothing.
    static void logoImage(const QString &dataURI);
    // The kit's image of this resource name ("cameraIcon", "passport1", ...), or none.
    static ImageSlot bundleImage(const QString &name);
};

} // namespace NimbraPro
