// The strict Base64 codec: any text in, and any bytes through a round trip.
#include "FuzzSupport.h"

#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/server/EncryptionHelper.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const QString text = Fuzz::text(data, size);
    const std::optional<QByteArray> decoded = Base64::decode(text);
    NIMBRA_FUZZ_CHECK(decoded == EncryptionHelper::decodeBase64(text));
    // The same answer for the bytes as for their text (they differ only outside ASCII, which
    // both refuse).
    NIMBRA_FUZZ_CHECK(Base64::decode(input) == decoded);
    if (decoded)
        NIMBRA_FUZZ_CHECK(Base64::decode(Base64::encode(*decoded)) == decoded);

    const QByteArray encoded = Base64::encode(input);
    NIMBRA_FUZZ_CHECK(encoded == input.toBase64());
    NIMBRA_FUZZ_CHECK(encoded.size() == Base64::encodedSize(input.size()));
    NIMBRA_FUZZ_CHECK(Base64::decode(encoded) == input);
    return 0;
}
