// The JSON reader on any bytes (every service reply and socket message passes through it), and
// the writer on whatever the reader accepts: escaped lone surrogates and long texts included.
#include "FuzzSupport.h"

#include "NimbraPro/server/JsonSerialization.h"

#include <algorithm>

using namespace NimbraPro;

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text.at(index);
        if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            ++index;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

bool hasLoneSurrogate(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return hasLoneSurrogate(value.toString());
    case QMetaType::QVariantList:
        return std::ranges::any_of(value.toList(), [](const QVariant &item) { return hasLoneSurrogate(item); });
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (hasLoneSurrogate(it.key()) || hasLoneSurrogate(it.value()))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const std::optional<QVariant> value = JsonSerialization::parse(input);
    const std::optional<QVariantMap> object = JsonSerialization::parseObject(input);
    NIMBRA_FUZZ_CHECK(object.has_value() == (value && value->typeId() == QMetaType::QVariantMap));
    if (value)
        NIMBRA_FUZZ_CHECK(JsonSerialization::isValidUtf8(input));
    if (!object)
        return 0;

    // What was read can be written, and the text written reads back: as the same dictionary
    // unless a text holds a lone surrogate (an escape such as "\ud83d"), which is written as U+FFFD.
    NIMBRA_FUZZ_CHECK(JsonSerialization::isValidJSONObject(*object));
    const std::optional<QByteArray> written = JsonSerialization::data(*object);
    NIMBRA_FUZZ_CHECK(written.has_value());
    const std::optional<QVariantMap> reread = JsonSerialization::parseObject(*written);
    NIMBRA_FUZZ_CHECK(reread.has_value());
    if (!hasLoneSurrogate(*value))
        NIMBRA_FUZZ_CHECK(*reread == *object);
    NIMBRA_FUZZ_CHECK(JsonSerialization::jsonObject(*object).has_value());
    return 0;
}
