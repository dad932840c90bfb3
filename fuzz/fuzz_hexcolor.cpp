// Hex colour texts as the set-up's theme and the host's configs carry them.
#include "FuzzSupport.h"

#include "NimbraPro/core/ColorHex.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QColor color = colorFromHex(text);
    NIMBRA_FUZZ_CHECK(color.isValid());
    const std::optional<QColor> valid = validHexColor(text);
    NIMBRA_FUZZ_CHECK(valid.has_value() == isHexColorText(text));
    if (valid)
        NIMBRA_FUZZ_CHECK(*valid == color);

    // An opaque colour survives being written and read again.
    const std::optional<QString> hex = toHexString(color);
    NIMBRA_FUZZ_CHECK(hex.has_value());
    NIMBRA_FUZZ_CHECK(isHexColorText(*hex));
    if (color.alpha() == 255)
        NIMBRA_FUZZ_CHECK(colorFromHex(*hex) == color);
    return 0;
}
