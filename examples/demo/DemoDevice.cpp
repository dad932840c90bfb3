/*
 * Sets up the camera, permission and file picker that the kit uses while a DemoDevice lives, and
 * adjusts two process-wide states through static helpers: the default locale and the service
 * settings. The constructor writes the sample bill first, because the scripted picker needs its
 * path. It then passes raw pointers to the kit's install points while the object keeps ownership,
 * so the object has to outlive their use.
 */
#include "DemoDevice.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace NimbraPro;

namespace Demo {

DemoDevice::DemoDevice(Camera camera, Picker picker, double speed, const QString &sampleFolder)
    : m_sampleBill(writeSampleBill(sampleFolder))
{
    if (camera == Camera::Synthetic) {
        m_permission = std::make_unique<FakeCameraPermission>(CameraAuthorization::Authorized);
        CameraPermission::install(m_permission.get());
        // Frames come on the kit's clock; keep about 15 real frames a second at any speed.
        const double framesPerSecond = qMax(1.0, 15.0 / qMax(1.0, speed));
        // The scene is chosen when the factory is called, not here, so a new source follows the
        // service current at that moment; with none it films the card. Speed 5 gives 3 frames per
        // kit second, 15 in real time; from speed 15 up the rate stays at 1.
        CameraSource::installFactory([framesPerSecond] {
            const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
            const bool face
                = service && (service->service == ServiceType::face || service->service == ServiceType::consent);
            return std::make_unique<SyntheticCameraSource>(
                face ? SyntheticCameraSource::Scene::Face : SyntheticCameraSource::Scene::StillCard, framesPerSecond);
        });
    }
    // An empty path means the bill could not be written; then neither branch installs a picker.
    if (picker == Picker::Scripted && !m_sampleBill.isEmpty()) {
        m_picker = std::make_unique<FakeFilePicker>();
        m_picker->fixtureFiles = QStringList { m_sampleBill };
        FilePicker::install(m_picker.get());
    } else if (picker == Picker::System) {
        m_systemPicker = std::make_unique<QtFilePicker>();
        m_systemPicker->defaultFolder = QFileInfo(sampleFolder).absoluteFilePath();
        FilePicker::install(m_systemPicker.get());
    }
}

// m_permission is set only for the synthetic camera, so it also tells whether there is anything to
// withdraw. This body runs before the members are destroyed, so the kit's pointer is cleared while
// its object still exists.
DemoDevice::~DemoDevice()
{
    if (m_permission) {
        CameraSource::installFactory({});
        CameraPermission::install(nullptr);
    }
    // The picker uninstalls itself.
}

void DemoDevice::ensureRegion()
{
    if (QLocale().territory() != QLocale::AnyTerritory)
        return;
    // Changes only locales default-constructed from here on, so call it before anything keeps a
    // QLocale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void DemoDevice::pointSettingsAt(const QUrl &httpBase, quint16 socketPort)
{
    ServiceSettings &settings = ServiceSettings::shared();
    QString http = httpBase.toString();
    if (http.endsWith(QLatin1Char('/')))
        http.chop(1); // hosts are origins
    const QString ws = QStringLiteral("ws://127.0.0.1:%1").arg(socketPort);
    for (const QString &key : settings.keys()) {
        if (ServiceSettings::kind(key) != ServiceSettings::Kind::Address)
            continue;
        const QString current = settings.value(key);
        // The old value's scheme decides the kind of host. A rewritten socket address still starts
        // with ws:, so a second call with another port works too.
        const bool socket = current.startsWith(QLatin1String("wss:")) || current.startsWith(QLatin1String("ws:"));
        // Only the path of the old address survives: /v1/status on any host becomes /v1/status on
        // the simulator, without its query.
        const QString address = (socket ? ws : http) + QUrl(current).path();
        settings.setValue(key, address);
        // The kit reads its settings from the environment when a verification starts.
        qputenv(ServiceSettings::environmentName(key).toLatin1().constData(), address.toUtf8());
    }
}

QString DemoDevice::writeSampleBill(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(QStringLiteral("utility-bill.pdf"));
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the painter begins, as the viewport below is measured in pixels of this
    // resolution.
    writer.setResolution(150);
    writer.setTitle(QStringLiteral("Electricity bill"));
    QPainter painter;
    if (!painter.begin(&writer))
        return QString();
    const QRect page = painter.viewport();
    const int margin = page.width() / 12;
    painter.fillRect(QRect(0, 0, page.width(), page.height() / 9), QColor(0x1B, 0x4F, 0x72));
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 22, QFont::Bold));
    painter.drawText(QRect(margin, 0, page.width() - 2 * margin, page.height() / 9), Qt::AlignVCenter,
        QStringLiteral("Northwind Energy"));
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    const QStringList lines { QStringLiteral("Jane Doe"), QStringLiteral("12 Main Street"), QStringLiteral("London"),
        QStringLiteral("SW1A 1AA"), QString(), QStringLiteral("Electricity bill, 1 November to 30 November 2026"),
        QString(), QStringLiteral("Account number        4471 0092 18"),
        QStringLiteral("Electricity used      312 kWh"), QStringLiteral("Amount due            GBP 96.40"),
        QStringLiteral("Due on                15 December 2026") };
    int y = page.height() / 9 + margin;
    const int step = painter.fontMetrics().height() * 3 / 2;
    // Empty strings draw nothing but still move y, which leaves the blank lines between blocks.
    for (const QString &line : lines) {
        painter.drawText(margin, y, line);
        y += step;
    }
    painter.end();
    return path;
}

} // namespace Demo
