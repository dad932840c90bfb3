// HTML to plain text, for the consent and footer texts the service sends.
#include "FuzzSupport.h"

#include "NimbraPro/platform/HtmlText.h"

#include <QGuiApplication>
#include <algorithm>

using namespace NimbraPro;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString plain = htmlToPlainText(Fuzz::text(data, size));
    // Printable text without markup comes out as it went in, up to white space.
    const QString input = Fuzz::text(data, size);
    const bool printable = std::all_of(input.begin(), input.end(), [](QChar character) {
        return (character.isPrint() || character.isSpace()) && character != QChar::ObjectReplacementCharacter;
    });
    if (printable && !input.contains(QLatin1Char('<')) && !input.contains(QLatin1Char('&')))
        NIMBRA_FUZZ_CHECK(plain.simplified() == input.simplified());
    return 0;
}
