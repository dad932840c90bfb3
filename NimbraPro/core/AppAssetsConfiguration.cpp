/*
 * Keeps the kit's pictures as slots that know a resource name and fetch the picture when first
 * read. loadDefaultImages fills the shared imageAssetsState with named slots, and reading one goes
 * through has_value or value into draw, which asks BundleImages once and caches the answer.
 * forgetDrawnImages walks the slots through singleSlots and slotGroups and empties those caches,
 * after which the next read draws again. The custom logo takes a separate path: logoImage parses a
 * data URI into either SVG text or a decoded image, and forgetting drawn pictures does not touch
 * it.
 */
#include "AppAssetsConfiguration.h"

#include "NimbraPro/platform/Base64.h"

#include "AppSettings.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"

namespace NimbraPro {

// The one definition behind the header's inline references, so writing through a name such as
// cameraIconImage changes this object.
ImageAssetsState imageAssetsState;

// A null image becomes an empty slot, so has_value never reports a picture that cannot be shown.
// The name stays empty and m_drawn stays true, which keeps draw from looking anything up.
ImageSlot::ImageSlot(QImage image)
    : m_image(image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image)))
{ }

ImageSlot ImageSlot::named(const QString &name)
{
    ImageSlot slot;
    slot.m_name = name;
    // Clearing the flag is what arms the lazy lookup; with the default of true, draw would return
    // at once and the slot would stay empty.
    slot.m_drawn = false;
    return slot;
}

// Const because reading a slot triggers it; the cached picture and the flag are mutable for this
// reason.
void ImageSlot::draw() const
{
    if (m_drawn)
        return;
    // Set before the lookup, so a name without a picture is also asked for once, not on each read.
    // Only forgetDrawing or a new assignment to the slot makes it try again.
    m_drawn = true;
    const QImage image = BundleImages::image(m_name, {}, AppAssetsConfiguration::renderScale());
    if (!image.isNull())
        m_image = image;
}

void ImageSlot::forgetDrawing()
{
    // Without a name there is nothing to draw from again, so dropping the image here would lose it
    // for good.
    if (m_name.isEmpty())
        return;
    m_image.reset();
    m_drawn = false;
}

bool ImageSlot::has_value() const
{
    draw();
    return m_image.has_value();
}

// The reference points into the slot's own cache, so it must not be kept across forgetDrawing,
// reset or an assignment to the slot. A caller that needs the picture longer should copy the
// QImage.
const QImage &ImageSlot::value() const
{
    // Static so that an empty slot can still return a valid reference.
    static const QImage none;
    draw();
    return m_image ? *m_image : none;
}

// Asks for a picture at the requested size and leaves the slot's cache alone: a call here neither
// fills m_image nor uses what value has drawn.
QImage ImageSlot::at(const QSizeF &points) const
{
    if (m_name.isEmpty())
        return m_image.value_or(QImage());
    return BundleImages::image(m_name, points, AppAssetsConfiguration::renderScale());
}

namespace {

ImageSlots bundleImages(const QStringList &names)
{
    ImageSlots images;
    images.reserve(names.size());
    for (const QString &name : names)
        images.push_back(ImageSlot::named(name));
    return images;
}

// Numbering starts at 1 while the slots are indexed from 0: prefix "faceInst" with count 3 gives
// faceInst1, faceInst2 and faceInst3, so index 0 holds faceInst1. A count of 0 gives an empty
// list.
QStringList numberedNames(const QString &prefix, int count)
{
    QStringList names;
    for (int number = 1; number <= count; ++number)
        names.append(prefix + QString::number(number));
    return names;
}

} // namespace

double AppAssetsConfiguration::renderScale()
{
    const double scale = DeviceProfile::current().renderScale;
    // The scale is used as a pixel ratio, so zero or a negative value is replaced by 1.
    return scale > 0 ? scale : 1.0;
}

ImageSlot AppAssetsConfiguration::bundleImage(const QString &name)
{
    return ImageSlot::named(name);
}

// Kept by hand in step with the struct's fields: a new slot that is not added here would keep its
// drawn picture through forgetDrawnImages. The pointers lead into this object and are valid as
// long as it lives.
std::vector<ImageSlot *> ImageAssetsState::singleSlots()
{
    return { &logoImage, &logoWhiteImage, &userIconImage, &docNumberImage, &dobIconImage, &checkBoxImage,
        &checkDarkImage, &languageWorldIconImage, &dropDownLanguageImage, &cameraIconImage, &uploadCloudIconImage,
        &recordVideoIconImage, &pdfIconImage, &videoIconImage, &photoIconImage, &backChevronImage, &radioOnImage,
        &radioOffImage, &flashEnabledImage, &flashDisabledImage, &removeImage, &calendarImage, &downArrowImage,
        &phoneServiceIconImage, &emailServiceIconImage, &mailIconImage, &otpIconImage, &infoWarningImage,
        &retryReasonArrowImage, &hintImage };
}

std::vector<ImageSlots *> ImageAssetsState::slotGroups()
{
    return { &faceInstImages, &faceInstructionImages, &addressImages, &consentImages, &docInstImages,
        &drivingLicenseImages, &creditCardImages, &passportImages, &addressPassportImages, &addressIdImages,
        &addressDrivingLicenseImages };
}

void AppAssetsConfiguration::forgetDrawnImages()
{
    for (ImageSlot *slot : imageAssetsState.singleSlots())
        slot->forgetDrawing();
    for (ImageSlots *group : imageAssetsState.slotGroups()) {
        for (ImageSlot &slot : *group)
            slot.forgetDrawing();
    }
}

// Replaces the slots with fresh named ones, so pictures already drawn, or images assigned to these
// slots earlier, are dropped. The groups are replaced as well, which makes references to their old
// elements invalid.
void AppAssetsConfiguration::loadDefaultImages()
{
    // Qualified because the static method logoImage hides the variable of the same name inside
    // this class. Dark mode is read at this moment, so a later change of darkModeEnabled reaches
    // the logo only through another call.
    NimbraPro::logoImage
        = ImageSlot::named(darkModeEnabled ? QStringLiteral("nimbraLogoWhite") : QStringLiteral("nimbraLogoBlack"));
    logoWhiteImage = ImageSlot::named(QStringLiteral("nimbraLogoWhite"));
    userIconImage = ImageSlot::named(QStringLiteral("userIcon"));
    docNumberImage = ImageSlot::named(QStringLiteral("docNumber"));
    dobIconImage = ImageSlot::named(QStringLiteral("dobIcon"));
    checkBoxImage = ImageSlot::named(QStringLiteral("checkBoxImage"));
    checkDarkImage = ImageSlot::named(QStringLiteral("checkDark"));
    languageWorldIconImage = ImageSlot::named(QStringLiteral("languageWorldIcon"));
    dropDownLanguageImage = ImageSlot::named(QStringLiteral("dropDownLanguage"));
    cameraIconImage = ImageSlot::named(QStringLiteral("cameraIcon"));
    uploadCloudIconImage = ImageSlot::named(QStringLiteral("UploadCloudIcon"));
    // The text is the lookup key, letter case included, and has to stay equal to the resource's
    // name whatever the spelling.
    recordVideoIconImage = ImageSlot::named(QStringLiteral("recordVideoICon"));
    pdfIconImage = ImageSlot::named(QStringLiteral("pdfIcon"));
    videoIconImage = ImageSlot::named(QStringLiteral("videoIcon"));
    photoIconImage = ImageSlot::named(QStringLiteral("photoIcon"));
    backChevronImage = ImageSlot::named(QStringLiteral("backChevron"));
    radioOnImage = ImageSlot::named(QStringLiteral("radioOn"));
    radioOffImage = ImageSlot::named(QStringLiteral("radioOff"));
    flashEnabledImage = ImageSlot::named(QStringLiteral("flashEnbale"));
    flashDisabledImage = ImageSlot::named(QStringLiteral("flashDisable"));
    removeImage = ImageSlot::named(QStringLiteral("remove"));
    calendarImage = ImageSlot::named(QStringLiteral("calender"));
    downArrowImage = ImageSlot::named(QStringLiteral("downArrow"));
    phoneServiceIconImage = ImageSlot::named(QStringLiteral("phoneSeriviceIcon"));
    emailServiceIconImage = ImageSlot::named(QStringLiteral("emailServiceIcon"));
    mailIconImage = ImageSlot::named(QStringLiteral("mailIcon"));
    otpIconImage = ImageSlot::named(QStringLiteral("OTPicon"));
    infoWarningImage = ImageSlot::named(QStringLiteral("infoWarning"));
    retryReasonArrowImage = ImageSlot::named(QStringLiteral("retry_reason_arrow"));
    hintImage = ImageSlot::named(QStringLiteral("hint"));

    faceInstImages = bundleImages(numberedNames(QStringLiteral("faceInst"), 3));
    faceInstructionImages = bundleImages({ QStringLiteral("face_instruction_one"),
        QStringLiteral("face_instruction_two"), QStringLiteral("face_instruction_three") });
    addressImages = bundleImages(numberedNames(QStringLiteral("address"), 2));
    consentImages = bundleImages(numberedNames(QStringLiteral("consent"), 3));
    docInstImages = bundleImages(numberedNames(QStringLiteral("docInst"), 5));
    drivingLicenseImages = bundleImages(numberedNames(QStringLiteral("drivinglicense"), 5));
    creditCardImages = bundleImages(numberedNames(QStringLiteral("creditcard"), 5));
    passportImages = bundleImages(numberedNames(QStringLiteral("passport"), 5));
    addressPassportImages = bundleImages(numberedNames(QStringLiteral("addresssPassport"), 4));
    addressIdImages = bundleImages(numberedNames(QStringLiteral("adressid"), 4));
    addressDrivingLicenseImages = bundleImages(numberedNames(QStringLiteral("addressDrriLic"), 4));
}

void AppAssetsConfiguration::logoImage(const QString &dataURI)
{
    // For "data:image/png;base64,AAAA" the header is "data:image/png;base64" and the payload
    // "AAAA". Empty pieces are skipped, so a text with nothing after the comma has one segment and
    // is ignored.
    const QStringList segments = dataURI.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return;
    const QString &header = segments.at(0);
    const QString &payload = segments.at(1);
    if (header.contains(QLatin1String("svg+xml"))) {
        // Stored undecoded, and customLogoImage keeps whatever it held before.
        customLogoSVG = payload;
        return;
    }
    // Strict Base64: no line breaks or other characters skipped, padded to whole quads.
    const std::optional<QByteArray> data = Base64::decode(payload);
    if (!data || data->isEmpty())
        return;
    // Bytes that do not decode to a picture leave the previous custom logo in place.
    const QImage image = ImageTools::imageFromData(*data);
    if (!image.isNull())
        customLogoImage = image;
}

} // namespace NimbraPro
