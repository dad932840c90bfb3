/*
 * Composes the consent paragraph, draws it into a text view and decides what a tap on it means.
 * The sentence and the link phrase are joined into one text whose parts are remembered as
 * character ranges, and the drawing step formats those ranges. A tap is resolved separately, by
 * finding the word at a cursor position and looking for it in the link phrase, not by the anchor
 * in the document. The wording, colours and policy address follow the global language, theme and
 * client UI settings at the time of each call.
 */
#include "UserConsentTakingText.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QCoreApplication>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace NimbraPro {

namespace {

// Combining marks count as part of a word, so a vowel sign in Arabic text does not split the word
// it sits in.
bool isWordCharacter(QChar character)
{
    return character.isLetterOrNumber() || character.isMark() || character == QLatin1Char('_');
}

QColor normalTextColour()
{
    return normalTextColor.value_or(QColor(Qt::black));
}

QColor linkColour()
{
    return themeColor.value_or(QColor(0x53, 0x9F, 0xF9));
}

// The first call moves cursor and anchor to the start; the second moves only the cursor, which
// leaves the run selected for the next format merge.
void selectRange(QTextCursor &cursor, const ConsentRange &range)
{
    cursor.setPosition(range.start);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
}

// An address from the settings; none when it is empty.
QUrl settingUrl(const QString &key)
{
    // Trimming comes first, so a value of blanks alone counts as empty.
    const QString value = ServiceSettings::shared().value(key).trimmed();
    return value.isEmpty() ? QUrl() : QUrl(value);
}

} // namespace

QString standardConsentSentence()
{
    if (isClientUIEnabled)
        return phraseText(QStringLiteral("3785"));
    return PhraseManager::shared().phrase(QStringLiteral("3563"), consentAgeValue());
}

QString customisedConsentSentence()
{
    return phraseText(QStringLiteral("3667"));
}

ConsentText makeConsentText(const QString &sentence)
{
    ConsentText consent;
    consent.sentence = sentence;
    consent.linkText = phraseText(QStringLiteral("510"));
    consent.text = sentence + QLatin1Char(' ') + consent.linkText + QLatin1Char('.');
    consent.alignment = isRightToLeftLanguageSelected() ? Qt::AlignRight : Qt::AlignLeft;

    // Searching with the full stop passes over an earlier mention of the link words in the
    // sentence, unless a full stop follows that one too.
    const qsizetype link = consent.text.indexOf(consent.linkText + QLatin1Char('.'));
    if (link >= 0)
        consent.linkRange = ConsentRange { int(link), int(consent.linkText.size()) + 1 };
    if (!sentence.isEmpty()) {
        const qsizetype start = consent.text.indexOf(sentence);
        if (start >= 0)
            consent.sentenceRange = ConsentRange { int(start), int(sentence.size()) };
    }
    return consent;
}

void applyConsentText(QTextEdit *textView, const ConsentText &consentText)
{
    if (!textView)
        return;
    textView->setReadOnly(true);
    QTextDocument *document = textView->document();
    document->clear();
    document->setDocumentMargin(0);

    QTextCursor cursor(document);
    QTextBlockFormat paragraph;
    // AlignAbsolute makes left and right mean the physical sides; without it Qt swaps them in a
    // right-to-left layout.
    paragraph.setAlignment(consentText.alignment | Qt::AlignAbsolute);
    paragraph.setLineHeight(consentText.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(paragraph);

    QTextCharFormat normal;
    normal.setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    normal.setForeground(normalTextColour());
    cursor.insertText(consentText.text, normal);

    if (consentText.linkRange) {
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(QLatin1String(PrivacyPolicyLinkValue));
        link.setFontUnderline(true);
        link.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        link.setUnderlineColor(linkColour());
        // Only the properties set on this font are taken over, so the merge below leaves the rest
        // of the run's font as inserted.
        link.setFont(bundleFont(QStringLiteral("Exo-Bold"), 15), QTextCharFormat::FontPropertiesSpecifiedOnly);
        link.setForeground(linkColour());
        selectRange(cursor, *consentText.linkRange);
        cursor.mergeCharFormat(link);
    }
    // Merged last and with a foreground only: where the two ranges overlap, the sentence's colour
    // wins while underline and anchor stay.
    if (consentText.sentenceRange) {
        QTextCharFormat sentence;
        sentence.setForeground(normalTextColour());
        selectRange(cursor, *consentText.sentenceRange);
        cursor.mergeCharFormat(sentence);
    }
}

std::optional<ConsentRange> consentWordRange(const QString &text, int position)
{
    const int size = int(text.size());
    if (position < 0 || position > size)
        return std::nullopt;
    int inside = -1;
    if (position > 0 && isWordCharacter(text.at(position - 1)))
        inside = position - 1;
    else if (position < size && isWordCharacter(text.at(position)))
        inside = position;
    if (inside < 0)
        return std::nullopt;
    int start = inside;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    int end = inside + 1;
    while (end < size && isWordCharacter(text.at(end)))
        ++end;
    return ConsentRange { start, end - start };
}

// The order of the checks matters: the end position is ruled out before the word search, which
// would otherwise find the last word there. The comparison is by text, not by place, so with the
// link text "Privacy policy" a tap on "policy" anywhere opens the policy, while "Policy" toggles
// the box.
ConsentTapAction consentTapAction(
    const QString &text, const QString &linkText, std::optional<int> position, int endPosition)
{
    if (!position)
        return ConsentTapAction::ToggleCheckBox;
    if (*position == endPosition)
        return ConsentTapAction::Nothing;
    const std::optional<ConsentRange> word = consentWordRange(text, *position);
    if (!word)
        return ConsentTapAction::ToggleCheckBox;
    const QString tapped = text.mid(word->start, word->length);
    if (!tapped.isEmpty() && linkText.contains(tapped, Qt::CaseSensitive))
        return ConsentTapAction::OpenPrivacyPolicy;
    return ConsentTapAction::ToggleCheckBox;
}

QUrl privacyPolicyTarget()
{
    const QUrl makerPage = ServiceSettings::shared().url(QLatin1String(ServiceSettings::PrivacyPolicyUrl));
    if (!isClientUIEnabled)
        return makerPage;
    const bool english = !selectedLanguage || selectedLanguage->isoCode == QLatin1String("en");
    const QUrl clientDocument = settingUrl(QLatin1String(
        english ? ServiceSettings::ClientPrivacyPolicyEnglishUrl : ServiceSettings::ClientPrivacyPolicyArabicUrl));
    // A client without a document for the language still gets a page to show.
    return clientDocument.isEmpty() ? makerPage : clientDocument;
}

bool openPrivacyPolicy(ViewController *receiver)
{
    if (!Reachability::shared().isReachable()) {
        showOKAlertOnMain(receiver, phraseText(QStringLiteral("1304")), phraseText(QStringLiteral("2805")));
        return false;
    }
    const QUrl target = privacyPolicyTarget();
    if (!target.isValid() || target.isEmpty())
        return false;
    return UrlOpener::shared().openLink(target);
}

QString clientDeclarationText()
{
    return ServiceSettings::shared().value(QLatin1String(ServiceSettings::ClientDeclarationArabic));
}

QString consentContinueTitle()
{
    const QString code = selectedLanguage ? selectedLanguage->isoCode : QStringLiteral("en");
    if (isClientUIEnabled && code.toLower() == QLatin1String("ar"))
        return QString::fromUtf8("\xD8\xAA\xD8\xAD\xD9\x82\xD9\x82");
    return phraseText(QStringLiteral("3555"), QCoreApplication::translate("Nimbra", "Continue"));
}

QString consentLanguageLabelText()
{
    return selectedLanguage ? capitalizedWords(selectedLanguage->isoCode) : QStringLiteral("En");
}

// A character that is neither letter nor digit starts a new word, so "en-GB" becomes "En-Gb".
QString capitalizedWords(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &character : result) {
        if (character.isLetterOrNumber()) {
            character = wordStart ? character.toUpper() : character.toLower();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

} // namespace NimbraPro
