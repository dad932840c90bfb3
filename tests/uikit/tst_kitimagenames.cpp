#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/uikit/KitImages.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace NimbraPro;

namespace {

// The calls that ask the bundle for a picture by name.
const QStringList lookUps { QStringLiteral("kitImage("), QStringLiteral("BundleImages::image("),
    QStringLiteral("ImageSlot::named("), QStringLiteral("bundleImage("), QStringLiteral("numberedNames(") };

// The text between the call's parentheses.
QString arguments(const QString &source, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        if (source.at(i) == QLatin1Char('('))
            ++depth;
        else if (source.at(i) == QLatin1Char(')') && --depth == 0)
            return source.mid(open + 1, i - open - 1);
    }
    return {};
}

// Every picture name written in the kit's code as the argument of a look-up.
QSet<QString> namesInCode()
{
    static const QRegularExpression literal(QStringLiteral(R"re("([A-Za-z0-9_]+)")re"));
    static const QRegularExpression count(QStringLiteral(R"re(,\s*(\d+)\s*$)re"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(NIMBRA_SOURCE_DIR "/NimbraPro"),
        { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QLatin1String("/platform/")))
            continue; // the loader itself
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QString &call : lookUps) {
            for (qsizetype at = source.indexOf(call); at >= 0; at = source.indexOf(call, at + 1)) {
                const QString args = arguments(source, at + call.size() - 1);
                QStringList found;
                for (const QRegularExpressionMatch &match : literal.globalMatch(args))
                    found << match.captured(1);
                // numberedNames("passport", 5): passport1 ... passport5.
                const QRegularExpressionMatch n = count.match(args);
                if (call.startsWith(QLatin1String("numbered")) && n.hasMatch() && found.size() == 1) {
                    const QString prefix = found.takeFirst();
                    for (int i = 1; i <= n.captured(1).toInt(); ++i)
                        found << prefix + QString::number(i);
                }
                for (const QString &name : std::as_const(found))
                    names.insert(name);
            }
        }
    }
    return names;
}

} // namespace

// Every picture the kit asks its bundle for by name is there: the names written in the code,
// the document types and services (whose rows show the picture of their raw name) and the
// default image slots.
class KitImageNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The walk itself must find the names; an empty walk would prove nothing.
        const QSet<QString> names = namesInCode();
        for (const char *known : { "backChevron", "infoWarning", "calender", "downArrow", "passport5" })
            QVERIFY2(names.contains(QLatin1String(known)), known);
    }

    void nameLoads_data()
    {
        QTest::addColumn<QString>("name");
        QSet<QString> names = namesInCode();
        for (int type = int(DocumentType::idCard); type <= int(DocumentType::any); ++type)
            names.insert(documentTypeRawValue(DocumentType(type)));
        for (int type = int(ServiceType::face); type <= int(ServiceType::EKYC); ++type)
            names.insert(serviceKey(ServiceType(type)));
        QStringList sorted = names.values();
        sorted.sort();
        for (const QString &name : std::as_const(sorted))
            QTest::newRow(qPrintable(name)) << name;
    }

    void nameLoads()
    {
        QFETCH(QString, name);
        QVERIFY2(!kitImage(name).isNull(), qPrintable(name));
        QVERIFY2(!BundleImages::image(name, QSizeF(24, 24), 3.0).isNull(), qPrintable(name));
    }

    void defaultSlotsAreFilled()
    {
        AppAssetsConfiguration::loadDefaultImages();
        for (const ImageSlot *slot : imageAssetsState.singleSlots())
            QVERIFY2(slot->has_value() && !slot->value().isNull(), qPrintable(slot->name()));
        for (const ImageSlots *group : imageAssetsState.slotGroups()) {
            QVERIFY(!group->empty());
            for (const ImageSlot &slot : *group)
                QVERIFY2(slot.has_value() && !slot.value().isNull(), qPrintable(slot.name()));
        }
    }
};

QTEST_MAIN(KitImageNamesTest)
#include "tst_kitimagenames.moc"
