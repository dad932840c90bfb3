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

// Image slots named by loadDefaultImages; each is drawn when first read.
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
    // Names every slot after its resource; nothing is drawn until a slot is read.
    static void loadDefaultImages();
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
