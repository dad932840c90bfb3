#include "AppAssetsConfiguration.h"

#include "NimbraPro/platform/Base64.h"

#include "AppSettings.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"

#include <QFile>
#include <QHash>
#include <QSvgRenderer>

namespace NimbraPro {

ImageAssetsState imageAssetsState;

namespace {

const QString imageFolder = QStringLiteral(":/nimbra/images/");

ImageSlots bundleImages(const QStringList &names)
{
    ImageSlots images;
    images.reserve(names.size());
    for (const QString &name : names)
        images.push_back(AppAssetsConfiguration::bundleImage(name));
    return images;
}

QStringList numberedNames(const QString &prefix, int count)
{
    QStringList names;
    for (int number = 1; number <= count; ++number)
        names.append(prefix + QString::number(number));
    return names;
}

} // namespace

namespace {

ImageSlot loadBundleImage(const QString &name, double scale)
{
    QFile svgFile(imageFolder + name + QStringLiteral(".svg"));
    if (svgFile.open(QIODevice::ReadOnly)) {
        const QByteArray svg = svgFile.readAll();
        const QSize points = QSvgRenderer(svg).defaultSize();
        if (points.isEmpty())
            return std::nullopt;
        QImage image = ImageTools::renderSvg(svg, (QSizeF(points) * scale).toSize());
        if (image.isNull())
            return std::nullopt;
        image.setDevicePixelRatio(scale);
        return image;
    }
    QImage image(imageFolder + name + QStringLiteral(".png"));
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

ImageSlot AppAssetsConfiguration::bundleImage(const QString &name)
{
    // The kit's resources never change, so each picture is drawn once per render scale.
    static QHash<QString, ImageSlot> cache;
    const double scale = DeviceProfile::current().renderScale > 0 ? DeviceProfile::current().renderScale : 1.0;
    const QString key = name + QLatin1Char('@') + QString::number(scale);
    const auto cached = cache.constFind(key);
    if (cached != cache.cend())
        return cached.value();
    const ImageSlot image = loadBundleImage(name, scale);
    cache.insert(key, image);
    return image;
}

void AppAssetsConfiguration::loadDefaultImages()
{
    NimbraPro::logoImage = bundleImage(darkModeEnabled ? QStringLiteral("nimbraLogoWhite") : QStringLiteral("nimbraLogoBlack"));
    logoWhiteImage = bundleImage(QStringLiteral("nimbraLogoWhite"));
    userIconImage = bundleImage(QStringLiteral("userIcon"));
    docNumberImage = bundleImage(QStringLiteral("docNumber"));
    dobIconImage = bundleImage(QStringLiteral("dobIcon"));
    checkBoxImage = bundleImage(QStringLiteral("checkBoxImage"));
    checkDarkImage = bundleImage(QStringLiteral("checkDark"));
    languageWorldIconImage = bundleImage(QStringLiteral("languageWorldIcon"));
    dropDownLanguageImage = bundleImage(QStringLiteral("dropDownLanguage"));
    cameraIconImage = bundleImage(QStringLiteral("cameraIcon"));
    uploadCloudIconImage = bundleImage(QStringLiteral("UploadCloudIcon"));
    recordVideoIconImage = bundleImage(QStringLiteral("recordVideoICon"));
    pdfIconImage = bundleImage(QStringLiteral("pdfIcon"));
    videoIconImage = bundleImage(QStringLiteral("videoIcon"));
    photoIconImage = bundleImage(QStringLiteral("photoIcon"));
    backChevronImage = bundleImage(QStringLiteral("backChevron"));
    radioOnImage = bundleImage(QStringLiteral("radioOn"));
    radioOffImage = bundleImage(QStringLiteral("radioOff"));
    flashEnabledImage = bundleImage(QStringLiteral("flashEnbale"));
    flashDisabledImage = bundleImage(QStringLiteral("flashDisable"));
    removeImage = bundleImage(QStringLiteral("remove"));
    calenderImage = bundleImage(QStringLiteral("calender"));
    downArrowImage = bundleImage(QStringLiteral("downArrow"));
    phoneServiceIconImage = bundleImage(QStringLiteral("phoneSeriviceIcon"));
    emailServiceIconImage = bundleImage(QStringLiteral("emailServiceIcon"));
    mailIconImage = bundleImage(QStringLiteral("mailIcon"));
    otpIconImage = bundleImage(QStringLiteral("OTPicon"));
    infoWarningImage = bundleImage(QStringLiteral("infoWarning"));
    retryReasonArrowImage = bundleImage(QStringLiteral("retry_reason_arrow"));
    hintImage = bundleImage(QStringLiteral("hint"));

    faceInstImages = bundleImages(numberedNames(QStringLiteral("faceInst"), 3));
    faceInstructionImages = bundleImages({QStringLiteral("face_instruction_one"), QStringLiteral("face_instruction_two"),
                                          QStringLiteral("face_instruction_three")});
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
    const QStringList segments = dataURI.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return;
    const QString &header = segments.at(0);
    const QString &payload = segments.at(1);
    if (header.contains(QLatin1String("svg+xml"))) {
        customLogoSVG = payload;
        return;
    }
    // Strict Base64: no line breaks or other characters skipped, padded to whole quads.
    const std::optional<QByteArray> data = Base64::decode(payload);
    if (!data || data->isEmpty())
        return;
    const QImage image = ImageTools::imageFromData(*data);
    if (!image.isNull())
        customLogoImage = image;
}

} // namespace NimbraPro
