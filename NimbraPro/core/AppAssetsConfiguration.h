#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace NimbraPro {

// A slot for one of the kit's pictures, read like std::optional<QImage>. A slot given a
// resource name draws its picture the first time it is read, at the device profile's render
// scale (as pixel ratio), and keeps it; it holds nothing when the kit has no picture of that
// name. A slot given an image holds that image.
class ImageSlot
{
public:
    ImageSlot() = default;
    ImageSlot(std::nullopt_t) { }
    ImageSlot(QImage image);
    static ImageSlot named(const QString &name);

    bool has_value() const;
    explicit operator bool() const { return has_value(); }
    const QImage &operator*() const { return value(); }
    const QImage *operator->() const { return &value(); }
    const QImage &value() const; // a null image when the slot holds none
    QImage value_or(const QImage &fallback) const { return has_value() ? value() : fallback; }
    void reset() { *this = ImageSlot(); }
    // A slot named after a resource lets go of its drawn picture; it is drawn again when next
    // read. A slot given an image keeps it.
    void forgetDrawing();

    // The resource name, empty for a slot given an image or none.
    QString name() const { return m_name; }
    // The picture drawn to fit `points` at the render scale, for a view that shows it at that
    // size; a slot given an image returns that image. Null when the slot holds none.
    QImage at(const QSizeF &points) const;

private:
    void draw() const;

    QString m_name;
    mutable std::optional<QImage> m_image;
    mutable bool m_drawn = true;
};
using ImageSlots = std::vector<ImageSlot>;

struct ImageAssetsState
{
    // Image slots named by loadDefaultImages; each is drawn when first read.
    ImageSlot logoImage; // white logo in dark mode, black otherwise
    ImageSlot logoWhiteImage;
    ImageSlot userIconImage;
    ImageSlot docNumberImage;
    ImageSlot dobIconImage;
    ImageSlot checkBoxImage;
    ImageSlot checkDarkImage;
    ImageSlot languageWorldIconImage;
    ImageSlot dropDownLanguageImage;
    ImageSlot cameraIconImage;
    ImageSlot uploadCloudIconImage;
    ImageSlot recordVideoIconImage;
    ImageSlot pdfIconImage;
    ImageSlot videoIconImage;
    ImageSlot photoIconImage;
    ImageSlot backChevronImage;
    ImageSlot radioOnImage;
    ImageSlot radioOffImage;
    ImageSlot flashEnabledImage;
    ImageSlot flashDisabledImage;
    ImageSlot removeImage;
    ImageSlot calendarImage;
    ImageSlot downArrowImage;
    ImageSlot phoneServiceIconImage;
    ImageSlot emailServiceIconImage;
    ImageSlot mailIconImage;
    ImageSlot otpIconImage;
    ImageSlot infoWarningImage;
    ImageSlot retryReasonArrowImage;
    ImageSlot hintImage;

    // Instruction pictures; the n-th slot of a group holds the n-th picture.
    ImageSlots faceInstImages;
    ImageSlots faceInstructionImages;
    ImageSlots addressImages;
    ImageSlots consentImages;
    ImageSlots docInstImages;
    ImageSlots drivingLicenseImages;
    ImageSlots creditCardImages;
    ImageSlots passportImages;
    ImageSlots addressPassportImages;
    ImageSlots addressIdImages;
    ImageSlots addressDrivingLicenseImages;

    // The custom logo of the service's theme: an SVG payload as sent (Base64 text of the SVG
    // document), or a decoded raster image.
    std::optional<QString> customLogoSVG;
    std::optional<QImage> customLogoImage;

    // The single slots and the groups above, for what goes through all of them.
    std::vector<ImageSlot *> singleSlots();
    std::vector<ImageSlots *> slotGroups();
};
extern ImageAssetsState imageAssetsState;

inline ImageSlot &logoImage = imageAssetsState.logoImage;
inline ImageSlot &logoWhiteImage = imageAssetsState.logoWhiteImage;
inline ImageSlot &userIconImage = imageAssetsState.userIconImage;
inline ImageSlot &docNumberImage = imageAssetsState.docNumberImage;
inline ImageSlot &dobIconImage = imageAssetsState.dobIconImage;
inline ImageSlot &checkBoxImage = imageAssetsState.checkBoxImage;
inline ImageSlot &checkDarkImage = imageAssetsState.checkDarkImage;
inline ImageSlot &languageWorldIconImage = imageAssetsState.languageWorldIconImage;
inline ImageSlot &dropDownLanguageImage = imageAssetsState.dropDownLanguageImage;
inline ImageSlot &cameraIconImage = imageAssetsState.cameraIconImage;
inline ImageSlot &uploadCloudIconImage = imageAssetsState.uploadCloudIconImage;
inline ImageSlot &recordVideoIconImage = imageAssetsState.recordVideoIconImage;
inline ImageSlot &pdfIconImage = imageAssetsState.pdfIconImage;
inline ImageSlot &videoIconImage = imageAssetsState.videoIconImage;
inline ImageSlot &photoIconImage = imageAssetsState.photoIconImage;
inline ImageSlot &backChevronImage = imageAssetsState.backChevronImage;
inline ImageSlot &radioOnImage = imageAssetsState.radioOnImage;
inline ImageSlot &radioOffImage = imageAssetsState.radioOffImage;
inline ImageSlot &flashEnabledImage = imageAssetsState.flashEnabledImage;
inline ImageSlot &flashDisabledImage = imageAssetsState.flashDisabledImage;
inline ImageSlot &removeImage = imageAssetsState.removeImage;
inline ImageSlot &calendarImage = imageAssetsState.calendarImage;
inline ImageSlot &downArrowImage = imageAssetsState.downArrowImage;
inline ImageSlot &phoneServiceIconImage = imageAssetsState.phoneServiceIconImage;
inline ImageSlot &emailServiceIconImage = imageAssetsState.emailServiceIconImage;
inline ImageSlot &mailIconImage = imageAssetsState.mailIconImage;
inline ImageSlot &otpIconImage = imageAssetsState.otpIconImage;
inline ImageSlot &infoWarningImage = imageAssetsState.infoWarningImage;
inline ImageSlot &retryReasonArrowImage = imageAssetsState.retryReasonArrowImage;
inline ImageSlot &hintImage = imageAssetsState.hintImage;
inline ImageSlots &faceInstImages = imageAssetsState.faceInstImages;
inline ImageSlots &faceInstructionImages = imageAssetsState.faceInstructionImages;
inline ImageSlots &addressImages = imageAssetsState.addressImages;
inline ImageSlots &consentImages = imageAssetsState.consentImages;
inline ImageSlots &docInstImages = imageAssetsState.docInstImages;
inline ImageSlots &drivingLicenseImages = imageAssetsState.drivingLicenseImages;
inline ImageSlots &creditCardImages = imageAssetsState.creditCardImages;
inline ImageSlots &passportImages = imageAssetsState.passportImages;
inline ImageSlots &addressPassportImages = imageAssetsState.addressPassportImages;
inline ImageSlots &addressIdImages = imageAssetsState.addressIdImages;
inline ImageSlots &addressDrivingLicenseImages = imageAssetsState.addressDrivingLicenseImages;
inline std::optional<QString> &customLogoSVG = imageAssetsState.customLogoSVG;
inline std::optional<QImage> &customLogoImage = imageAssetsState.customLogoImage;

class AppAssetsConfiguration
{
public:
    // Names every slot after its resource; nothing is drawn until a slot is read.
    static void loadDefaultImages();
    // Every named slot lets go of the picture drawn for it (the verification's teardown).
    static void forgetDrawnImages();
    // Reads a custom logo from a data URI: an "svg+xml" header keeps the payload text in
    // customLogoSVG; any other header decodes a Base64 image into customLogoImage. A text
    // that yields neither changes nothing.
    static void logoImage(const QString &dataURI);
    // The kit's image of this resource name ("cameraIcon", "passport1", ...), or none.
    static ImageSlot bundleImage(const QString &name);
    // The render scale pictures are drawn at: the device profile's, 1 when it has none.
    static double renderScale();
};

} // namespace NimbraPro
