#pragma once

#include <QByteArray>
#include <QUrl>

namespace NimbraPro::Sim {

class Simulator;

// The pictures and descriptions of questionnaire questions as a service sends them: small
// description images on the simulator, and an oversize, a slow, a missing and a "file:" one;
// descriptions of one, two and five lines.
namespace QuestionnaireDescriptions {

inline constexpr const char *SmallImagePath = "questionnaire/images/small.png";
inline constexpr const char *OversizeImagePath = "questionnaire/images/oversize.png";
inline constexpr const char *SlowImagePath = "questionnaire/images/slow.png";
inline constexpr const char *MissingImagePath = "questionnaire/images/missing.png";
// The slow picture answers after this long (real time).
inline constexpr int SlowImageMs = 1500;

// A 24x24 PNG.
QByteArray smallImage();
// Adds the picture routes to the simulator: the small one, one of 21 MB (over the kit's
// 20 MB cap), the small one slowly, and 404 for the missing one.
void install(Simulator &simulator);
// A get-data reply of one page with a text question per picture (the four above and a
// "file:" address) and per description length (1, 2 and 5 lines); picture addresses
// resolved against `base`.
QByteArray reply(const QUrl &base);

} // namespace QuestionnaireDescriptions

} // namespace NimbraPro::Sim
