/*
 * Checks the wording, layout and tap handling of a consent paragraph that ends in a privacy policy
 * link, and the opening of that link. Most tests put the shared state (phrases, selected language,
 * client flag, settings) into a known condition, call one free function and compare its result;
 * data-driven ones repeat this for each row. The paragraph tests follow one path: a sentence goes
 * into makeConsentText(), which yields text and ranges, and applyConsentText() writes these into a
 * text edit whose character formats are then read back. Because that state is global, it is reset
 * around each run, and the opener and network tests install fakes for the length of their scope.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingText.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

using namespace NimbraPro;

namespace {

// The phrases hold what the sentence tests depend on: 3563 has a {0} slot that must be filled with
// the age, and 3667 has bold tags that must be gone from the finished sentence. The expected
// strings in the tests repeat these translations, so change both together.
void loadPhrases()
{
    PhraseManager::shared().loadPhrases(QVariantList {
        QVariantMap { { "phrase_id", "3563" }, { "translation", "I am at least {0} years old and accept the" } },
        QVariantMap { { "phrase_id", "3785" }, { "translation", "I accept the bank's processing described in the" } },
        QVariantMap { { "phrase_id", "3667" }, { "translation", "I accept the <b>customised</b> terms and the" } },
        QVariantMap { { "phrase_id", "510" }, { "translation", "Privacy Policy" } },
        QVariantMap { { "phrase_id", "3555" }, { "translation", "Continue" } },
    });
}

// A null code means that no language is selected at all, which is different from a language with
// an unknown code. Data rows pass QString() to reach that case.
void selectLanguage(const QString &isoCode, const QString &direction = "left")
{
    if (isoCode.isNull()) {
        selectedLanguage.reset();
        return;
    }
    selectedLanguage = std::make_shared<LanguageModel>();
    selectedLanguage->isoCode = isoCode;
    selectedLanguage->float_ = direction;
}

// Reads the format of the character at a zero-based position, so ranges from ConsentText can be
// used directly: position 15 places the cursor at 16 and reports on the character between the two.
QTextCharFormat formatAt(QTextEdit &view, int position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

} // namespace

// Qt Test finds the tests through the private slots, and feeds each one from the slot with the
// same name plus _data. Rename such a pair together, or QFETCH no longer finds its columns.
class ConsentTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row. Loading the
    // phrases each time also undoes the test that empties phrasesArray.
    void init()
    {
        resetKit();
        ServiceSettings::shared().resetToDefaults();
        applyAppSettings({});
        loadPhrases();
    }

    // Runs even when a test fails. A failing QCOMPARE returns from the test at once, so a reset
    // written at the end of a test body would be skipped.
    void cleanup()
    {
        resetKit();
        ServiceSettings::shared().resetToDefaults();
    }

    // A number and its text form both count as an age, while a missing or non-numeric value falls
    // back to 16.
    void theSentenceCarriesTheConsentAge_data()
    {
        QTest::addColumn<QVariantMap>("configs");
        QTest::addColumn<QString>("age");
        QTest::newRow("not configured") << QVariantMap {} << "16";
        QTest::newRow("number") << QVariantMap { { "consent_age", 18 } } << "18";
        QTest::newRow("text") << QVariantMap { { "consent_age", "18" } } << "18";
        QTest::newRow("not a number") << QVariantMap { { "consent_age", "adult" } } << "16";
    }

    void theSentenceCarriesTheConsentAge()
    {
        QFETCH(QVariantMap, configs);
        QFETCH(QString, age);
        applyAppSettings(configs);
        QCOMPARE(standardConsentSentence(), QString("I am at least %1 years old and accept the").arg(age));
    }

    void theSentenceFollowsTheFlags()
    {
        QCOMPARE(standardConsentSentence(), QString("I am at least 16 years old and accept the"));
        QCOMPARE(customisedConsentSentence(), QString("I accept the customised terms and the"));
        // With the flag set, the standard sentence switches from phrase 3563 to 3785, which has no
        // age in it. The test does not put the flag back itself.
        isClientUIEnabled = true;
        QCOMPARE(standardConsentSentence(), QString("I accept the bank's processing described in the"));
    }

    void theParagraphAndItsRanges()
    {
        const ConsentText consent = makeConsentText("I agree to the");
        QCOMPARE(consent.text, QString("I agree to the Privacy Policy."));
        QCOMPARE(consent.linkText, QString("Privacy Policy"));
        QCOMPARE(consent.linkRange, (ConsentRange { 15, 15 })); // with its full stop
        QCOMPARE(consent.sentenceRange, (ConsentRange { 0, 14 }));
        QCOMPARE(consent.alignment, Qt::AlignLeft);

        // An empty sentence has no run of its own; an empty link text leaves the full stop.
        const ConsentText noSentence = makeConsentText(QString());
        QCOMPARE(noSentence.text, QString(" Privacy Policy."));
        QVERIFY(!noSentence.sentenceRange);
        PhraseManager::shared().phrasesArray.clear();
        const ConsentText noLink = makeConsentText("I agree");
        QCOMPARE(noLink.text, QString("I agree ."));
        QCOMPARE(noLink.linkRange, (ConsentRange { 8, 1 }));
    }

    // The direction decides the side, not the language code: "ar" with "Right" still gives left
    // alignment, because just the exact word "right" is matched.
    void theParagraphFollowsTheReadingDirection_data()
    {
        QTest::addColumn<QString>("isoCode");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("alignment");
        QTest::newRow("no language") << QString() << QString() << int(Qt::AlignLeft);
        QTest::newRow("left to right") << "en"
                                       << "left" << int(Qt::AlignLeft);
        QTest::newRow("right to left") << "ar"
                                       << "right" << int(Qt::AlignRight);
        QTest::newRow("direction is case-sensitive") << "ar"
                                                     << "Right" << int(Qt::AlignLeft);
    }

    void theParagraphFollowsTheReadingDirection()
    {
        QFETCH(QString, isoCode);
        QFETCH(QString, direction);
        QFETCH(int, alignment);
        selectLanguage(isoCode, direction);
        const ConsentText consent = makeConsentText("I agree to the");
        QCOMPARE(int(consent.alignment), alignment);
        QTextEdit view;
        applyConsentText(&view, consent);
        QVERIFY(view.document()->begin().blockFormat().alignment().testFlag(Qt::AlignmentFlag(alignment)));
    }

    void theLinkIsStyledAndTheSentenceIsNot()
    {
        QTextEdit view;
        const ConsentText consent = makeConsentText("I agree to the");
        applyConsentText(&view, consent);
        QCOMPARE(view.toPlainText(), consent.text);
        QVERIFY(view.isReadOnly());
        const QFont bold = bundleFont("Exo-Bold", 15);
        const QFont regular = bundleFont("Exo-Regular", 14);
        // Guards the size checks below: if both fonts had the same size, they could not tell the
        // link from the sentence. Both units are compared because a QFont sized in pixels reports
        // -1 for its point size, and the reverse.
        QVERIFY(bold.pixelSize() != regular.pixelSize() || bold.pointSizeF() != regular.pointSizeF());
        // The run covers positions 15 to 29, so the closing full stop must be styled as well. The
        // position is passed to QVERIFY2 so that a failure names the character.
        for (int position = consent.linkRange->start; position < consent.linkRange->end(); ++position) {
            const QTextCharFormat link = formatAt(view, position);
            QVERIFY2(link.isAnchor(), qPrintable(QString::number(position)));
            QCOMPARE(link.anchorHref(), QString("Privacy://PrivacyPolicy"));
            QVERIFY(link.fontUnderline());
            QCOMPARE(link.underlineColor(), *themeColor);
            QCOMPARE(link.foreground().color(), *themeColor);
            QCOMPARE(link.fontWeight(), int(QFont::Bold));
            QCOMPARE(link.font().pixelSize(), bold.pixelSize());
            QCOMPARE(link.font().pointSizeF(), bold.pointSizeF());
        }
        // Position 3 is the "g" of "agree", well inside the sentence run.
        const QTextCharFormat sentence = formatAt(view, 3);
        QVERIFY(!sentence.isAnchor());
        QVERIFY(!sentence.fontUnderline());
        QCOMPARE(sentence.foreground().color(), *normalTextColor);
        QCOMPARE(sentence.font().pixelSize(), regular.pixelSize());
        QCOMPARE(sentence.font().pointSizeF(), regular.pointSizeF());
    }

    // "Privacy" stands at 15 to 21 and "Policy" at 23 to 28. Position 29 is therefore just behind
    // "Policy" and still counts as that word, while 30 equals the end position and does nothing.
    // Position 1 touches the "I", which the link text lacks, so the box toggles.
    void tapsOnTheParagraph_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<ConsentTapAction>("action");
        // "I agree to the Privacy Policy."  (the end is 30)
        QTest::newRow("inside a link word") << 18 << ConsentTapAction::OpenPrivacyPolicy;
        QTest::newRow("end of the link's last word") << 29 << ConsentTapAction::OpenPrivacyPolicy;
        QTest::newRow("start of a link word") << 15 << ConsentTapAction::OpenPrivacyPolicy;
        QTest::newRow("a sentence word") << 4 << ConsentTapAction::ToggleCheckBox;
        QTest::newRow("a word the link lacks") << 1 << ConsentTapAction::ToggleCheckBox;
        QTest::newRow("after the last character") << 30 << ConsentTapAction::Nothing;
        QTest::newRow("no position") << -1 << ConsentTapAction::ToggleCheckBox;
    }

    void tapsOnTheParagraph()
    {
        QFETCH(int, position);
        QFETCH(ConsentTapAction, action);
        const QString text = "I agree to the Privacy Policy.";
        // The column is a plain int, so -1 stands for a tap that hit no text position. Such a tap
        // toggles the check box.
        const std::optional<int> at = position < 0 ? std::nullopt : std::optional<int>(position);
        QCOMPARE(consentTapAction(text, "Privacy Policy", at, int(text.size())), action);
    }

    void aSentenceWordInsideTheLinkTextOpensThePolicy()
    {
        // "Privacy" also stands in the sentence: the word test knows no position.
        const QString text = "Privacy matters: see the Privacy Policy.";
        // Position 3 lies in the first "Privacy", outside the link, yet opens the policy; position
        // 11 lies in "matters" and toggles. A policy word used in a consent sentence thus behaves
        // like the link.
        QCOMPARE(consentTapAction(text, "Privacy Policy", 3, int(text.size())), ConsentTapAction::OpenPrivacyPolicy);
        QCOMPARE(consentTapAction(text, "Privacy Policy", 11, int(text.size())), ConsentTapAction::ToggleCheckBox);
        // Case counts.
        QCOMPARE(consentTapAction("privacy is key. Privacy Policy.", "Privacy Policy", 2, 31),
            ConsentTapAction::ToggleCheckBox);
    }

    // A position lies between two characters, and a word touching it on either side is found. In
    // "see the policy", 7 follows the "e" of "the" and 8 precedes the "p" of "policy". In "a , b",
    // 3 has a comma before it and a blank after it, so there is no word.
    void wordRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("word");
        QTest::newRow("inside") << "see the policy" << 10 << "policy";
        QTest::newRow("at its end") << "see the policy" << 7 << "the";
        QTest::newRow("at its start, after a blank") << "see the policy" << 8 << "policy";
        QTest::newRow("between punctuation") << "a , b" << 3 << "";
        QTest::newRow("digits count") << "age 16 or more" << 5 << "16";
        QTest::newRow("accented letters") << "café policy" << 2 << "café";
    }

    void wordRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, word);
        const std::optional<ConsentRange> range = consentWordRange(text, position);
        // No range and an empty range both end up as an empty string here, which is what the
        // punctuation row expects.
        QCOMPARE(range ? text.mid(range->start, range->length) : QString(), word);
    }

    void thePrivacyPolicyTarget_data()
    {
        QTest::addColumn<bool>("clientUI");
        QTest::addColumn<QString>("isoCode");
        QTest::newRow("maker's page") << false << "en";
        QTest::newRow("maker's page in Arabic") << false << "ar";
        QTest::newRow("client, English") << true << "en";
        QTest::newRow("client, no language") << true << QString();
        QTest::newRow("client, Arabic") << true << "ar";
    }

    void thePrivacyPolicyTarget()
    {
        QFETCH(bool, clientUI);
        QFETCH(QString, isoCode);
        QVERIFY(ServiceSettings::shared().setValue(
            ServiceSettings::PrivacyPolicyUrl, "https://maker.example.test/privacy"));
        isClientUIEnabled = clientUI;
        selectLanguage(isoCode);
        // The client's documents are not configured here: the maker's page stands in for them.
        QCOMPARE(privacyPolicyTarget(), QUrl("https://maker.example.test/privacy"));
    }

    // Web links need a host and mail links a recipient, besides an accepted scheme. The upper-case
    // row passes because QUrl turns the scheme into lower case. The paragraph's own anchor address
    // is refused here, so it cannot be opened as an ordinary link.
    void onlyWebAndMailLinksAreOpened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.test/privacy.pdf" << true;
        QTest::newRow("https, upper case") << "HTTPS://example.test/privacy" << true;
        QTest::newRow("http") << "http://example.test/privacy" << true;
        QTest::newRow("mailto") << "mailto:privacy@example.test" << true;
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==" << false;
        QTest::newRow("ftp") << "ftp://example.test/file" << false;
        QTest::newRow("the paragraph's own link") << "Privacy://PrivacyPolicy" << false;
        QTest::newRow("http without a host") << "http:/privacy" << false;
        QTest::newRow("mailto without a recipient") << "mailto:" << false;
        QTest::newRow("no scheme") << "example.test/privacy" << false;
    }

    void onlyWebAndMailLinksAreOpened()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        // The fake is declared before the install so that it is destroyed after it; shared() must
        // not be left pointing at a dead object. The same order is kept in the network test.
        FakeUrlOpener opener;
        ScopedInstall<UrlOpener> installUrlOpener(&opener);
        // The return value, the recorded call and the static check must agree for each link, so a
        // refused link leaves no trace in the fake.
        QCOMPARE(UrlOpener::shared().openLink(QUrl(link)), opened);
        QCOMPARE(opener.openedUrls.size(), opened ? 1 : 0);
        QCOMPARE(UrlOpener::isAllowedLink(QUrl(link)), opened);
    }

    void openingThePolicyNeedsTheNetwork()
    {
        Testing::VirtualClock clock;
        FakeUrlOpener opener;
        FakeReachability reachability(true);
        ScopedInstall<UrlOpener> installUrlOpener(&opener);
        ScopedInstall<Reachability> installReachability(&reachability);
        QVERIFY(openPrivacyPolicy(nullptr));
        QCOMPARE(opener.openedUrls, QList<QUrl> { ServiceSettings::shared().url(ServiceSettings::PrivacyPolicyUrl) });
        reachability.setReachable(false);
        QVERIFY(!openPrivacyPolicy(nullptr));
        // The count is still 1 from the first call: the offline attempt returned false without
        // reaching the opener.
        QCOMPARE(opener.openedUrls.size(), 1);
    }

    // The special title needs both the client flag and the Arabic code, in either letter case.
    // Every other row falls back to phrase 3555.
    void theContinueTitle_data()
    {
        QTest::addColumn<bool>("clientUI");
        QTest::addColumn<QString>("isoCode");
        QTest::addColumn<QString>("title");
        const QString verify = QString::fromUtf8("\xD8\xAA\xD8\xAD\xD9\x82\xD9\x82");
        QTest::newRow("client, ar") << true << "ar" << verify;
        QTest::newRow("client, AR") << true << "AR" << verify;
        QTest::newRow("client, en") << true << "en"
                                    << "Continue";
        QTest::newRow("client, no language") << true << QString() << "Continue";
        QTest::newRow("standard, ar") << false << "ar"
                                      << "Continue";
    }

    void theContinueTitle()
    {
        QFETCH(bool, clientUI);
        QFETCH(QString, isoCode);
        QFETCH(QString, title);
        isClientUIEnabled = clientUI;
        selectLanguage(isoCode);
        QCOMPARE(consentContinueTitle(), title);
    }

    // Each part between hyphens gets a capital first letter and lower-case rest, so "AR" becomes
    // "Ar" and "zh-cn" becomes "Zh-Cn". Without a language the label is "En".
    void theLanguageLabel_data()
    {
        QTest::addColumn<QString>("isoCode");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QString() << "En";
        QTest::newRow("en") << "en"
                            << "En";
        QTest::newRow("AR") << "AR"
                            << "Ar";
        QTest::newRow("region") << "zh-cn"
                                << "Zh-Cn";
    }

    void theLanguageLabel()
    {
        QFETCH(QString, isoCode);
        QFETCH(QString, label);
        selectLanguage(isoCode);
        QCOMPARE(consentLanguageLabelText(), label);
    }

    // Neither the client flag nor a language is set here, so the text follows from the setting
    // alone and is empty until one is stored.
    void theClientDeclarationComesFromTheSettings()
    {
        QCOMPARE(clientDeclarationText(), QString());
        const QString text = QString::fromUtf8("\xD8\xA3\xD9\x82\xD8\xB1");
        QVERIFY(ServiceSettings::shared().setValue(ServiceSettings::ClientDeclarationArabic, text));
        QCOMPARE(clientDeclarationText(), text);
    }
};

// The text edits and fonts need the application object that this macro creates. The moc include
// has to follow the class, since Q_OBJECT is used in a source file and the generated code needs
// the full definition.
QTEST_MAIN(ConsentTextTest)
#include "tst_consenttext.moc"
