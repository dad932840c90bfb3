#pragma once

#include <QColor>
#include <QString>
#include <functional>

namespace NimbraPro {

// The data-rights text under the result: the user's right to access or erasure of their data,
// with a link to the privacy policy on the privacy words and one to the support address.
namespace DataRightsText {

inline constexpr const char *PrivacyLink = "Privacy://PrivacyPolicy";
inline constexpr const char *SupportLink = "support://nimbra";
// Used when the three phrases are all missing; a fixed text (HostLocalization.h).
inline constexpr const char *FallbackText = QT_TRANSLATE_NOOP("Nimbra",
    "Nimbra Pro acknowledges your right to request access or erasure of "
    "your data. You may review our Privacy Policyor contact us at");

using PhraseLookup = std::function<QString(const QString &id)>;

struct Text
{
    QString text;
    // What the two links cover; empty: that link is left out.
    QString privacyWords;
    QString supportAddress;
};

// Phrases 1346, 510 and 1348 joined by spaces (the fallback when all three are empty), then a
// space and the support address. A link whose words are empty or absent from the text is
// left out.
Text build(const PhraseLookup &phrase, const QString &supportAddress);
// The text as rich text for a label: escaped, the first occurrence of each link's words made
// a link in `linkColour`, underlined.
QString html(const Text &text, const QColor &linkColour);

enum class Link { PrivacyPolicy, SupportMail, Other };
// The kind of a link the text reports; the schemes compare exactly.
Link linkKind(const QString &href);

} // namespace DataRightsText

} // namespace NimbraPro
