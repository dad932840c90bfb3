// Opening the payload envelope. The first byte picks what the rest is: an "e_data" text as the
// service sends it, or a plaintext that is sealed with the key first, so the fuzzer reaches the
// steps after the cipher (padding, UTF-8 check, JSON object).
#include "FuzzSupport.h"

#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/server/AES.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/JsonSerialization.h"

using namespace NimbraPro;

namespace {
const QString key = QStringLiteral("fuzz-secret-key");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool sealPlaintext = data[0] & 1;
    ++data;
    --size;
    if (!sealPlaintext) {
        const std::optional<QVariantMap> opened = EncryptionHelper::decrypt(Fuzz::text(data, size), key);
        NIMBRA_FUZZ_CHECK(EncryptionHelper::decrypt(Fuzz::bytes(data, size), key) == opened);
        return 0;
    }
    const QByteArray plaintext = Fuzz::bytes(data, size);
    const std::variant<QByteArray, AES::Error> sealed
        = AES(EncryptionHelper::derivedKeyText(key).toUtf8()).encrypt(QByteArray(plaintext));
    NIMBRA_FUZZ_CHECK(std::holds_alternative<QByteArray>(sealed));
    const std::optional<QVariantMap> opened
        = EncryptionHelper::decrypt(Base64::encode(std::get<QByteArray>(sealed)), key);
    // Opened exactly when the plaintext is a JSON object in UTF-8, and then to that object.
    NIMBRA_FUZZ_CHECK(opened == JsonSerialization::parseObject(plaintext));
    return 0;
}
