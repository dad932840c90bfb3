// A host window with one button that starts a verification through the kit's public entry.
// With --check it only makes an entry object, asks it for a reference and exits: enough to
// show that the host links against the exported entry alone.
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/NimbraC.h"

#include <QApplication>
#include <QPushButton>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    NimbraPro::Nimbra kit;

    if (application.arguments().contains(QStringLiteral("--check"))) {
        const QString reference = kit.getUniqueReference();
        NimbraHandle *handle = nimbra_create();
        char *cReference = nimbra_unique_reference(handle);
        const bool ok = !reference.isEmpty() && cReference && *cReference;
        QTextStream(stdout) << "reference " << reference << ", " << nimbra_result_text(NIMBRA_OK) << '\n';
        nimbra_free_string(cReference);
        nimbra_destroy(handle);
        return ok ? 0 : 1;
    }

    QPushButton verify(QStringLiteral("Verify"));
    QObject::connect(&verify, &QPushButton::clicked, &verify, [&kit, &verify] {
        kit.nimbraProVerification(
            { { QStringLiteral("reference"), kit.getUniqueReference() },
                { QStringLiteral("country"), QStringLiteral("GB") },
                { QStringLiteral("language"), QStringLiteral("EN") }, { QStringLiteral("face"), QVariantMap() } },
            { { QStringLiteral("auth_type"), QStringLiteral("access_token") },
                { QStringLiteral("access_token"), qEnvironmentVariable("NIMBRA_ACCESS_TOKEN") } },
            &verify, std::nullopt, [](const QVariantMap &payload) {
                QTextStream(stdout) << payload.value(QStringLiteral("event")).toString() << '\n';
            });
    });
    verify.show();
    return application.exec();
}
