// nimbra-simulator: the local verification service as a program of its own.
#include "FlowScenarios.h"
#include "ReplyFaults.h"
#include "ServiceEndpoints.h"
#include "Simulator.h"
#include "SocketEndpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

using NimbraPro::Sim::ReplyFault;
using NimbraPro::Sim::ServiceEndpoints;

namespace {

// Names as typed on a command line: "send code, phone" → "send-code-phone".
QString slug(const QString &name)
{
    // Lower-casing comes first because the pattern below keeps only a-z and 0-9; an upper-case
    // letter would otherwise turn into a hyphen.
    QString text = name.toLower();
    text.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    // A name that ends in punctuation leaves a hyphen behind: "code (sms)" becomes "code-sms-" and
    // then "code-sms". A leading hyphen is not trimmed.
    while (text.endsWith(QLatin1Char('-')))
        text.chop(1);
    return text;
}

// Keeps the order of allEndpoints(), entry for entry. scriptFault() looks a name up here and uses
// its index in allEndpoints(), so skipping or sorting names would script the wrong endpoint.
QStringList endpointNames()
{
    QStringList names;
    for (const ServiceEndpoints::Endpoint endpoint : ServiceEndpoints::allEndpoints())
        names << slug(ServiceEndpoints::name(endpoint));
    return names;
}

// The same pairing as endpointNames(): index i here is index i in allReplyFaults(), which
// scriptFault() relies on.
QStringList faultNames()
{
    QStringList names;
    for (const ReplyFault fault : NimbraPro::Sim::allReplyFaults())
        names << slug(NimbraPro::Sim::replyFaultName(fault));
    return names;
}

// "endpoint=fault[:times]" scripted on the endpoints; false with a reason when it does not parse.
bool scriptFault(ServiceEndpoints &endpoints, const QString &text, QString *error)
{
    // Matches the whole text, in the alphabet slug() produces, so upper-case input is refused.
    // "api-root=dropped:1" captures "api-root", "dropped" and "1"; without ":1" the third capture
    // is empty.
    static const QRegularExpression form(QStringLiteral("^([a-z0-9-]+)=([a-z0-9-]+)(?::([0-9]+))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        *error = QStringLiteral("a fault is ENDPOINT=FAULT[:TIMES], not \"%1\"").arg(text);
        return false;
    }
    // indexOf() gives -1 for a name not in the list. Both indexes are checked below before they
    // reach at(), which needs a valid index.
    const int endpointIndex = int(endpointNames().indexOf(match.captured(1)));
    const int faultIndex = int(faultNames().indexOf(match.captured(2)));
    if (endpointIndex < 0) {
        *error = QStringLiteral("unknown endpoint \"%1\"").arg(match.captured(1));
        return false;
    }
    if (faultIndex < 0) {
        *error = QStringLiteral("unknown fault \"%1\"").arg(match.captured(2));
        return false;
    }
    // 0: every request. Qt sends a request again once when its connection closes unanswered,
    // so a dropped exchange is scripted for both tries.
    int times = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    const ReplyFault fault = NimbraPro::Sim::allReplyFaults().at(faultIndex);
    // With "api-root=dropped:1" times goes from 1 to 2, which covers the first try and Qt's
    // repeat. A count of 0 stays 0 when doubled, so it still means every request.
    if (fault == ReplyFault::Dropped)
        times *= 2;
    endpoints.script(ServiceEndpoints::allEndpoints().at(endpointIndex), NimbraPro::Sim::faultReply(fault), times);
    return true;
}

// The scenario folder of an installed simulator (<prefix>/share/nimbrapro/simulator/scenarios);
// a simulator run from its build folder uses the checkout's.
void useInstalledScenarios()
{
    // A value set by the caller wins, even an empty one, since only the variable's presence is
    // tested.
    if (qEnvironmentVariableIsSet("NIMBRA_SIMULATOR_SCENARIOS"))
        return;
    // Resolved from the executable's folder, not the working directory, so the simulator can be
    // started from anywhere. For a program in /usr/bin this is
    // /usr/share/nimbrapro/simulator/scenarios once cleaned.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/nimbrapro/simulator/scenarios"));
    // One known file stands for the whole folder. If it can't be read the variable stays unset.
    if (QFileInfo(installed + QStringLiteral("/flow-start.json")).isReadable())
        qputenv("NIMBRA_SIMULATOR_SCENARIOS", QDir::cleanPath(installed).toUtf8());
}

} // namespace

// Returns 2 for a bad port, scenario or fault, 1 when the port can't be listened on, and otherwise
// the event loop's result.
int main(int argc, char **argv)
{
    // Has to exist before applicationDirPath() is called, here and in useInstalledScenarios(), and
    // before the parser processes its arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbra-simulator"));

    // The README that --help names: the installed one beside the scenarios, else the sources'.
    const QString installedReadme = QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/nimbrapro/simulator/README.md"));
    const QString readme = QFileInfo::exists(installedReadme)
        ? installedReadme
        : QStringLiteral("tools/simulator/README.md in the kit's sources");

    QCommandLineParser parser;
    // The three texts go into one arg() call, which fills the places by number, not by position:
    // %3 comes first in the text but takes readme. A single call also leaves any percent sign
    // inside an inserted text alone.
    parser.setApplicationDescription(
        QStringLiteral("A local verification service for hosts of the NimbraPro kit, on 127.0.0.1 only.\n"
                       "It answers every endpoint and socket the kit uses with a realistic set-up (English and\n"
                       "Arabic phrases), prints its HTTP base URL and its WebSocket base URL on two lines, logs\n"
                       "one line per request on standard error and runs until stopped. Point the kit at it:\n"
                       "  NIMBRA_API_HOST=<http url> NIMBRA_APP_HOST=<http url> NIMBRA_MAIN_SOCKET_HOST=<ws url> ...\n"
                       "\n"
                       "Scenario files and the service's endpoints: %3\n"
                       "\n"
                       "Endpoints for --fault: %1\n"
                       "Faults: %2")
            .arg(endpointNames().join(QStringLiteral(", ")), faultNames().join(QStringLiteral(", ")), readme));
    parser.addHelpOption();
    // The default is text like any typed value, so leaving the option out still passes through the
    // number check below.
    const QCommandLineOption portOption(QStringList { QStringLiteral("p"), QStringLiteral("port") },
        QStringLiteral("Port to listen on (0, the default: any free port)."), QStringLiteral("port"),
        QStringLiteral("0"));
    const QCommandLineOption scenarioOption(QStringList { QStringLiteral("s"), QStringLiteral("scenario") },
        QStringLiteral("Scenario file of extra routes, which take precedence (may be given more than once; "
                       "format in the README above)."),
        QStringLiteral("file"));
    const QCommandLineOption faultOption(QStringList { QStringLiteral("f"), QStringLiteral("fault") },
        QStringLiteral("Make an endpoint fail: ENDPOINT=FAULT for every request, ENDPOINT=FAULT:N for the next N "
                       "(for example api-root=dropped:1). May be given more than once."),
        QStringLiteral("endpoint=fault"));
    parser.addOption(portOption);
    parser.addOption(scenarioOption);
    parser.addOption(faultOption);
    // Ends the program itself on --help or an unknown option. It doesn't check option values, so
    // the port, scenarios and faults are checked below.
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // "abc" and "-1" fail to parse, while 70000 parses but is out of range. The range check must
    // come before the quint16 cast at start(): 65536 would wrap to 0 and quietly ask for any free
    // port.
    if (!portOk || port > 65535) {
        err << "nimbra-simulator: bad port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    // Called before the simulator and its endpoints are built, so the variable is already in place
    // for whatever they read.
    useInstalledScenarios();
    NimbraPro::Sim::Simulator simulator;
    // Files load in the order given, and the first one that fails ends the program before it
    // listens.
    for (const QString &file : parser.values(scenarioOption)) {
        QString error;
        if (!simulator.loadScenario(file, &error)) {
            err << "nimbra-simulator: " << error << Qt::endl;
            return 2;
        }
    }
    // The service's own endpoints with a realistic set-up answer whatever the scenarios leave.
    ServiceEndpoints serviceEndpoints(simulator);
    // Like serviceEndpoints, declared after the simulator it is built on, so it is destroyed
    // before it.
    NimbraPro::Sim::SocketEndpoints socketEndpoints(simulator);
    socketEndpoints.setBacksideAnswersPerType(true);
    for (const QString &fault : parser.values(faultOption)) {
        QString error;
        if (!scriptFault(serviceEndpoints, fault, &error)) {
            err << "nimbra-simulator: " << error << Qt::endl;
            return 2;
        }
    }
    QString error;
    // Unlike a bad scenario or fault, a failure here is only reported and the service still
    // starts.
    if (!NimbraPro::Sim::FlowScenarios::useRealisticSetup(serviceEndpoints, &error))
        err << "nimbra-simulator: realistic set-up not loaded: " << error << Qt::endl;
    // As a service does: the set-up names the reference the host's request gave.
    serviceEndpoints.setSetupReferenceFromRequest(true);
    // Started only once scenarios, endpoints and faults are in place, so no request meets a
    // half-prepared service.
    if (!simulator.start(quint16(port), &error)) {
        err << "nimbra-simulator: cannot listen on port " << port << ": " << error << Qt::endl;
        return 1;
    }
    // The lambda holds err by reference. That works because err is declared before simulator and
    // so outlives it, and with it the connection.
    QObject::connect(&simulator, &NimbraPro::Sim::Simulator::requestReceived, &simulator,
        [&err](const NimbraPro::Sim::Request &request) { err << request.method << ' ' << request.target << Qt::endl; });

    QTextStream out(stdout);
    // Printed after start(), when a port requested as 0 has become a real one. Qt::endl flushes,
    // so a program reading through a pipe gets each address at once; log lines go to standard
    // error and don't mix with them.
    out << simulator.baseUrl().toString() << Qt::endl;
    out << simulator.socketUrl().toString() << Qt::endl;
    // Blocks while the service runs, which keeps the simulator and its endpoints, all locals of
    // main, alive.
    return app.exec();
}
