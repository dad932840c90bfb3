// A host window with one button that starts a verification through the kit's public entry.
//
//   nimbra-host --check              makes an entry object, asks it for a reference and exits:
//                                    the host links against the exported entry alone
//   nimbra-host --run <reference>    starts one verification with that reference at once, prints
//                                    the outcome payload as one JSON line and exits with it
//   nimbra-host                      the window; "Verify" starts a verification
//
// The kit reads the service's hosts itself (NIMBRA_API_HOST, ... or NIMBRA_SETTINGS_FILE).
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/NimbraC.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTextStream>

namespace {

QVariantMap requestObject(const QString &reference)
{
    return { { QStringLiteral("reference"), reference }, { QStringLiteral("country"), QStringLiteral("GB") },
        { QStringLiteral("language"), QStringLiteral("EN") }, { QStringLiteral("face"), QVariantMap() } };
}

QVariantMap authKeys()
{
    return { { QStringLiteral("auth_type"), QStringLiteral("basic_auth") },
        { QStringLiteral("client_id"), qEnvironmentVariable("NIMBRA_HOST_CLIENT_ID", QStringLiteral("host-client")) },
        { QStringLiteral("secret_key"),
            qEnvironmentVariable("NIMBRA_HOST_SECRET_KEY", QStringLiteral("host-secret")) } };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    NimbraPro::Nimbra kit;
    const QStringList arguments = application.arguments();

    if (arguments.contains(QStringLiteral("--check"))) {
        const QString reference = kit.getUniqueReference();
        NimbraHandle *handle = nimbra_create();
        char *cReference = nimbra_unique_reference(handle);
        const bool ok = !reference.isEmpty() && cReference && *cReference;
        QTextStream(stdout) << "reference " << reference << ", " << nimbra_result_text(NIMBRA_OK) << '\n';
        nimbra_free_string(cReference);
        nimbra_destroy(handle);
        return ok ? 0 : 1;
    }

    const qsizetype run = arguments.indexOf(QStringLiteral("--run"));
    if (run >= 0) {
        const QString reference = arguments.value(run + 1, kit.getUniqueReference());
        kit.nimbraProVerification(
            requestObject(reference), authKeys(), nullptr, std::nullopt, [](const QVariantMap &payload) {
                QTextStream(stdout)
                    << QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact) << '\n';
                QApplication::exit(0);
            });
        return application.exec();
    }

    QPushButton verify(QStringLiteral("Verify"));
    QObject::connect(&verify, &QPushButton::clicked, &verify, [&kit, &verify] {
        kit.nimbraProVerification(
            requestObject(kit.getUniqueReference()), authKeys(), &verify, std::nullopt, [](const QVariantMap &payload) {
                QTextStream(stdout)
                    << QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact) << '\n';
            });
    });
    verify.show();
    return application.exec();
}
