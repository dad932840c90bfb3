#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace NimbraPro::Sim {
class AutoCaptureVerdicts;
class ServiceEndpoints;
class Simulator;
class SocketEndpoints;
class StatefulVerification;
} // namespace NimbraPro::Sim

namespace Demo {

// The verification service the demo runs against: the in-process simulator with a set-up and
// the behaviour of a working service. Everything here is the service's side; it lives on the
// thread that runs the simulator.
class DemoService
{
public:
    enum class Walk {
        // A verification of several services that moves on as a real one does: an e-mail
        // code, a document (type and country chosen, front and back captured automatically,
        // the data read from it checked), the face, an address proof uploaded from a file,
        // and a phone code.
        Full,
        // Only a document (front and back) and a face, photos only.
        Capture,
        // A document service offering several types, with no country in the request.
        Selection,
    };

    // The code the service sends by e-mail and text message.
    static constexpr const char *Code = "482913";
    static constexpr const char *Phone = "7400123456";
    static constexpr const char *Email = "jane.doe@example.com";

    // Installs the endpoints and sockets on `simulator` (already started). `integrityConstant`
    // is the kit's, so the auto-capture side can check the frames' tokens.
    DemoService(NimbraPro::Sim::Simulator &simulator, Walk walk, const QString &integrityConstant);
    ~DemoService();
    DemoService(const DemoService &) = delete;
    DemoService &operator=(const DemoService &) = delete;

    // The services of each walk, in the order the user meets them.
    static QStringList services(Walk walk);
    static QJsonObject setup(Walk walk);

    // The service echoes the host's reference in its set-up.
    void setReference(const QString &reference);

    // While held, the service answers nothing that moves the verification on: its HTTP
    // replies (the questionnaire's pictures aside) and its auto-capture verdicts wait.
    void setHeld(bool held);

    NimbraPro::Sim::ServiceEndpoints &endpoints() { return *m_endpoints; }
    NimbraPro::Sim::SocketEndpoints &sockets() { return *m_sockets; }

private:
    void playWalk();

    NimbraPro::Sim::Simulator &m_simulator;
    Walk m_walk;
    QJsonObject m_setup;
    std::unique_ptr<NimbraPro::Sim::ServiceEndpoints> m_endpoints;
    std::unique_ptr<NimbraPro::Sim::SocketEndpoints> m_sockets;
    std::unique_ptr<NimbraPro::Sim::AutoCaptureVerdicts> m_verdicts;
    std::unique_ptr<NimbraPro::Sim::StatefulVerification> m_verification;
};

} // namespace Demo
