#pragma once

#include <QString>

namespace NimbraPro {

// One phrase of the service: a decimal key as text and its translation (may hold HTML and
// the placeholders "{0}", "{1}", "{2}" and " {3}").
class PhraseModel
{
public:
    QString phraseId;
    QString translation;
};

} // namespace NimbraPro
