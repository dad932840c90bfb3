#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <optional>

class QTextEdit;

namespace NimbraPro {

class ViewController;

// The consent declaration of the consent screen: one paragraph made of the consent sentence,
// a blank, the privacy-policy link text and a full stop. A tap on a word of the link text
// opens the privacy policy; any other tap on the text ticks or unticks the check box.

// The link the paragraph carries on its link text.
inline constexpr const char *PrivacyPolicyLinkValue = "Privacy://PrivacyPolicy";

// A run of characters of a text.
struct ConsentRange
{
    int start = 0;
    int length = 0;

    int end() const { return start + length; }
    bool contains(int position) const { return position >= start && position < end(); }
    friend bool operator==(const ConsentRange &, const ConsentRange &) = default;
};

// The paragraph and where its parts lie in it.
struct ConsentText
{
    QString sentence;
    QString linkText; // without the full stop
    QString text; // sentence + " " + linkText + "."
    // The first run holding the link text with its full stop; the full stop alone when the
    // link text is empty.
    std::optional<ConsentRange> linkRange;
    // The first run holding the sentence; none for an empty sentence.
    std::optional<ConsentRange> sentenceRange;
    Qt::Alignment alignment = Qt::AlignLeft;
    double lineSpacing = 2.2;
};

// The sentence of the standard declaration: phrase "3785" under the client UI flag, else
// phrase "3563" with the consent age as its first argument.
QString standardConsentSentence();
// The sentence of the client-customised declaration: phrase "3667".
QString customisedConsentSentence();
// The paragraph around `sentence`, with the link text (phrase "510") and the alignment of the
// selected language (right for a right-to-left language, else left).
ConsentText makeConsentText(const QString &sentence);
// Shows the paragraph in `textView`: the whole text in the normal text colour (black when
// unset) as Exo-Regular 14; the link run underlined, bold 15, in the theme colour and
// anchored to PrivacyPolicyLinkValue; the sentence back in the normal text colour.
void applyConsentText(QTextEdit *textView, const ConsentText &consentText);

// The word a tap at `position` (a cursor position between characters) falls on: the word
// that ends at or runs over the position, else the one that starts there. None between words.
std::optional<ConsentRange> consentWordRange(const QString &text, int position);

enum class ConsentTapAction { Nothing, ToggleCheckBox, OpenPrivacyPolicy };
// What a tap on the paragraph does. `position` is the cursor position closest to the tap
// (none when the text has no position there); a tap at `endPosition`, after the last
// character, does nothing. A tap on a word that the link text contains (case-sensitive)
// opens the privacy policy; any other tap toggles the check box.
ConsentTapAction consentTapAction(
    const QString &text, const QString &linkText, std::optional<int> position, int endPosition);

// Where the privacy policy is: under the client UI flag the client's English document (for
// "en" or no selected language) or Arabic document; else the maker's privacy-policy page.
QUrl privacyPolicyTarget();
// Opens the privacy policy when the network is reachable; offline, shows the OK alert with
// phrases "1304" and "2805" over `receiver`. Links other than web pages and mail addresses
// are never opened. Returns whether something was handed to the system.
bool openPrivacyPolicy(ViewController *receiver);

// The client's own declaration in Arabic, from the service settings; empty when none is set.
QString clientDeclarationText();

// The continue title: a fixed Arabic word under the client UI flag for Arabic, else phrase
// "3555".
QString consentContinueTitle();
// The language code as the switcher shows it ("En" when no language is selected).
QString consentLanguageLabelText();
// Each run of letters and digits with its first character in upper case and the rest in
// lower case.
QString capitalizedWords(const QString &text);

} // namespace NimbraPro
