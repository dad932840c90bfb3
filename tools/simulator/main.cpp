// nimbra-simulator: the local verification service as a program of its own.
#include "FlowScenarios.h"
#include "ServiceEndpoints.h"
#include "Simulator.h"
#include "SocketEndpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbra-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local verification service on 127.0.0.1. Prints its base URL, then runs until stopped."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringList { QStringLiteral("p"), QStringLiteral("port") },
        QStringLiteral("Port to listen on (0: any free port)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption scenarioOption(QStringList { QStringLiteral("s"), QStringLiteral("scenario") },
        QStringLiteral("Scenario file to load (may be given more than once)."), QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(scenarioOption);
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "nimbra-simulator: bad port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    NimbraPro::Sim::Simulator simulator;
    for (const QString &file : parser.values(scenarioOption)) {
        QString error;
        if (!simulator.loadScenario(file, &error)) {
            err << "nimbra-simulator: " << error << Qt::endl;
            return 2;
        }
    }
    // The service's own endpoints with a realistic set-up answer whatever the scenarios leave.
    NimbraPro::Sim::ServiceEndpoints serviceEndpoints(simulator);
    NimbraPro::Sim::SocketEndpoints socketEndpoints(simulator);
    QString error;
    if (!NimbraPro::Sim::FlowScenarios::useRealisticSetup(serviceEndpoints, &error))
        err << "nimbra-simulator: realistic set-up not loaded: " << error << Qt::endl;
    if (!simulator.start(quint16(port), &error)) {
        err << "nimbra-simulator: cannot listen on port " << port << ": " << error << Qt::endl;
        return 1;
    }
    QObject::connect(&simulator, &NimbraPro::Sim::Simulator::requestReceived, &simulator,
        [&err](const NimbraPro::Sim::Request &request) { err << request.method << ' ' << request.target << Qt::endl; });

    QTextStream out(stdout);
    out << simulator.baseUrl().toString() << Qt::endl;
    out << simulator.socketUrl().toString() << Qt::endl;
    return app.exec();
}
