#pragma once

#include "EndToEndFixture.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Recorder.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "simulator/AutoCaptureVerdicts.h"
#include "simulator/SocketEndpoints.h"
#include "simulator/StatefulVerification.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

// A recorder that hands over a small MPEG-4 file as soon as the recording is stopped.
class InstantRecorder final : public NimbraPro::Recorder
{
public:
    bool start() override
    {
        if (m_recording)
            return false;
        QByteArray movie("\0\0\0\x18"
                         "ftypmp42\0\0\0\0mp42isom",
            24);
        movie += QByteArray(4000, 'v');
        const std::optional<QString> path = NimbraPro::PrivateFileStore::shared().importData(movie, "mp4");
        if (!path)
            return false;
        m_outputPath = *path;
        m_recording = true;
        emit started(m_outputPath);
        return true;
    }
    void stop() override
    {
        if (!m_recording)
            return;
        m_recording = false;
        QPointer<InstantRecorder> self = this;
        NimbraPro::MainQueue::async([self] {
            if (self)
                self->reportFinished(self->m_outputPath);
        });
    }
    bool isRecording() const override { return m_recording; }

private:
    bool m_recording = false;
};

// What the service paths need besides the REST endpoints: the sockets (main, frame server,
// auto capture), the auto-capture verdicts, a verification whose uploads and statuses move,
// a synthetic camera (a card for documents, a face otherwise), a recorder, a media player and
// files the user picks. Made after EndToEndFixture::setUp, dropped before its tearDown.
class ServiceRig
{
public:
    static constexpr const char *Constant = "0123456789abcdefghijklmno";
    // Seconds between a frame and its verdict, as over a phone's connection.
    static constexpr double VerdictLatency = 0.15;

    explicit ServiceRig(EndToEndFixture &fixture)
        : sockets(std::make_unique<NimbraPro::Sim::SocketEndpoints>(fixture.simulator))
        , verification(std::make_unique<NimbraPro::Sim::StatefulVerification>(fixture.simulator, *fixture.endpoints))
    {
        using NimbraPro::ServiceSettings;
        ServiceSettings &settings = ServiceSettings::shared();
        const QString host = sockets->hostUrl().toString();
        for (const char *key :
            { ServiceSettings::MainSocketHost, ServiceSettings::CustomerSocketHost, ServiceSettings::FrameServerHost,
                ServiceSettings::AutoCaptureHost, ServiceSettings::DocumentChipHost, ServiceSettings::LogsSocketHost })
            settings.setValue(QString::fromLatin1(key), host);
        settings.setValue(QString::fromLatin1(ServiceSettings::FrameServerOrigin), "https://web.example.test");
        settings.setValue(QString::fromLatin1(ServiceSettings::IntegrityConstant), QLatin1String(Constant));
        verdicts = std::make_unique<NimbraPro::Sim::AutoCaptureVerdicts>(*sockets);
        verdicts->setIntegrityConstant(QLatin1String(Constant));
        // The kit sends the next frame as soon as a verdict comes: without a round trip on
        // the virtual clock it would send frames without end at one instant.
        verdicts->setLatency(VerdictLatency, [](double seconds, std::function<void()> send) {
            NimbraPro::MainQueue::asyncAfter(seconds, std::move(send));
        });
        verification->setSecretKey(QLatin1String(EndToEndFixture::SecretKey));

        NimbraPro::CameraPermission::install(&permission);
        NimbraPro::CameraSource::installFactory([this] {
            auto source = std::make_unique<NimbraPro::SyntheticCameraSource>(sceneForService(), framesPerSecond);
            camera = source.get();
            return source;
        });
        NimbraPro::Recorder::installFactory(
            [](NimbraPro::CameraSource &) { return std::make_unique<InstantRecorder>(); });
        NimbraPro::MediaPlayer::installFactory([] { return std::make_unique<NimbraPro::FakeMediaPlayer>(); });
    }

    ~ServiceRig()
    {
        NimbraPro::CameraSession::shared().release();
        NimbraPro::CameraSource::installFactory({});
        NimbraPro::Recorder::installFactory({});
        NimbraPro::MediaPlayer::installFactory({});
        NimbraPro::CameraPermission::install(nullptr);
        verdicts.reset();
        verification.reset();
        sockets.reset();
    }

    // A face for the face and consent services, a card for the others.
    static NimbraPro::SyntheticCameraSource::Scene sceneForService()
    {
        const NimbraPro::ServiceModelPtr &service = NimbraPro::ServicesConfiguration::shared().currentService;
        const bool face = service
            && (service->service == NimbraPro::ServiceType::face
                || service->service == NimbraPro::ServiceType::consent);
        return face ? NimbraPro::SyntheticCameraSource::Scene::Face
                    : NimbraPro::SyntheticCameraSource::Scene::StillCard;
    }

    // The user holds up what the current service asks for (the camera is kept between
    // services), or `heldFrames` when there are any.
    void holdUpForService()
    {
        if (!camera)
            return;
        if (heldFrames.isEmpty()) {
            camera->setScene(sceneForService());
            return;
        }
        camera->setImages(heldFrames);
        camera->setScene(NimbraPro::SyntheticCameraSource::Scene::Images);
    }

    // A picture of a card as the gallery holds it.
    QString picture()
    {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 140));
        for (int y = 100; y < 500; y += 40)
            image.setPixelColor(450, y, Qt::white);
        const QString path = folder.filePath(QStringLiteral("card.jpg"));
        return image.save(path, "JPEG", 90) ? path : QString();
    }

    // A one-page PDF from the downloads.
    QString pdf()
    {
        const QString path = folder.filePath(QStringLiteral("statement.pdf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(minimalPdf());
        return path;
    }

    static QByteArray minimalPdf()
    {
        // Offsets of the cross-reference table are computed, so the file opens cleanly.
        QByteArray pdf = "%PDF-1.4\n";
        QList<int> offsets;
        const QList<QByteArray> objects {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>",
        };
        for (int index = 0; index < objects.size(); ++index) {
            offsets.append(int(pdf.size()));
            pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects.at(index) + "\nendobj\n";
        }
        const int xref = int(pdf.size());
        pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (int offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }

    std::unique_ptr<NimbraPro::Sim::SocketEndpoints> sockets;
    std::unique_ptr<NimbraPro::Sim::StatefulVerification> verification;
    std::unique_ptr<NimbraPro::Sim::AutoCaptureVerdicts> verdicts;
    QPointer<NimbraPro::SyntheticCameraSource> camera;
    QList<QImage> heldFrames;
    // Of the camera made next; fewer frames make a row cheaper where their number does not matter.
    double framesPerSecond = 10;
    NimbraPro::FakeCameraPermission permission { NimbraPro::CameraAuthorization::Authorized };
    NimbraPro::FakeFilePicker picker;
    NimbraPro::ScopedInstall<NimbraPro::FilePicker> installPicker { &picker };
    QTemporaryDir folder;
};
