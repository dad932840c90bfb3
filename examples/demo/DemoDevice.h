#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace NimbraPro {
class FakeCameraPermission;
class FakeFilePicker;
class QtFilePicker;
} // namespace NimbraPro

namespace Demo {

// The kit's side of the demo machine: the camera it films with and the files its pickers
// offer. With the synthetic camera, a card is filmed for documents and a face for faces;
// with the webcam, the Qt Multimedia camera and the system's permission serve. With a
// scripted picker, the user "picks" the sample utility bill; with the system's, the file
// dialog opens in the sample folder, where the bill is.
class DemoDevice
{
public:
    enum class Camera { Synthetic, Webcam };
    enum class Picker { Scripted, System };

    // `speed` is the kit's clock speed: the synthetic camera keeps its real frame rate.
    DemoDevice(Camera camera, Picker picker, double speed, const QString &sampleFolder);
    ~DemoDevice();
    DemoDevice(const DemoDevice &) = delete;
    DemoDevice &operator=(const DemoDevice &) = delete;

    // A utility bill as a PDF, written once into the sample folder.
    QString sampleBill() const { return m_sampleBill; }

    // A phone always knows its region, and the kit preselects that country for a document and
    // a phone number. A machine whose locale names no region (the C locale of a container)
    // stands in as a British one.
    static void ensureRegion();

    // Points every host of the kit's service settings at the simulator.
    static void pointSettingsAt(const QUrl &httpBase, quint16 socketPort);

private:
    static QString writeSampleBill(const QString &folder);

    std::unique_ptr<NimbraPro::FakeCameraPermission> m_permission;
    std::unique_ptr<NimbraPro::FakeFilePicker> m_picker;
    std::unique_ptr<NimbraPro::QtFilePicker> m_systemPicker;
    QString m_sampleBill;
};

} // namespace Demo
