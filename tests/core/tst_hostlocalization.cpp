#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"

#include "support/KitTranslation.h"

#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// Dates are shown in the language in use: in the host's regional format where the host speaks
// that language, in the language's own otherwise; and the fixed texts come from the host's
// translators.
class HostLocalizationTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        selectedLanguage.reset();
        languageCode.clear();
    }

    void datesInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("English, host without a language") << "en" << "C" << "Tuesday, 2 January 1990";
        QTest::newRow("English, British host") << "en" << "en_GB" << "Tuesday, 2 January 1990";
        QTest::newRow("English, American host") << "en" << "en_US" << "Tuesday, January 2, 1990";
        QTest::newRow("English, Arabic host") << "en" << "ar_EG" << "Tuesday, January 2, 1990";
        QTest::newRow("English in capitals") << "EN" << "C" << "Tuesday, 2 January 1990";
        QTest::newRow("Arabic, host without a language") << "ar" << "C" << u"الثلاثاء، ٢ يناير ١٩٩٠"_qs;
        QTest::newRow("Arabic, British host") << "ar" << "en_GB" << u"الثلاثاء، ٢ يناير ١٩٩٠"_qs;
        QTest::newRow("no language: the host's") << "" << "en_US" << "Tuesday, January 2, 1990";
        QTest::newRow("unknown language: the host's") << "zz" << "en_GB" << "Tuesday, 2 January 1990";
        // clang-format on
    }
    void datesInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, host);
        QFETCH(QString, shown);
        const QDate date(1990, 1, 2);
        QCOMPARE(shownLocale(language, QLocale(host)).toString(date, QLocale::LongFormat), shown);

        // The language in use: the one selected, else the one the host asked for.
        QLocale::setDefault(QLocale(host));
        languageCode = language;
        QCOMPARE(shownLocale().toString(date, QLocale::LongFormat), shown);
        languageCode = QStringLiteral("fr");
        auto selected = std::make_shared<LanguageModel>();
        selected->isoCode = language;
        selectedLanguage = selected;
        if (!language.isEmpty())
            QCOMPARE(shownLocale().toString(date, QLocale::LongFormat), shown);
    }

    // Without a translator the fixed texts are the kit's English; with the kit's translation
    // installed they are in that language.
    void fixedTextsFromTheHostsTranslators()
    {
        QCOMPARE(QCoreApplication::translate("Nimbra", "Previous"), QStringLiteral("Previous"));
        QCOMPARE(fixedText(QT_TRANSLATE_NOOP("Nimbra", "Next")), QStringLiteral("Next"));
        KitTranslation arabic(QStringLiteral("ar"));
        QVERIFY(arabic.isInstalled());
        QCOMPARE(QCoreApplication::translate("Nimbra", "Previous"), u"السابق"_qs);
        QCOMPARE(fixedText(QT_TRANSLATE_NOOP("Nimbra", "Next")), u"التالي"_qs);
        QCOMPARE(hostLocalizedString(QStringLiteral("Gallery")), u"معرض الصور"_qs);
        // A text the kit does not have stays itself.
        QCOMPARE(hostLocalizedString(QStringLiteral("Acme")), QStringLiteral("Acme"));
    }
};

QTEST_GUILESS_MAIN(HostLocalizationTest)
#include "tst_hostlocalization.moc"
