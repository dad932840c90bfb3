#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the fuzz targets share. A target aborts on a broken property as it would on a crash, so
// libFuzzer keeps the input.
namespace NimbraPro::Fuzz {

// The input as bytes, without a copy; valid during the call.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as text, as outside text reaches the kit: UTF-8 off the wire.
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

[[noreturn]] inline void fail(const char *check, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, check);
    std::abort();
}

// An application object of the given kind for the whole run, offscreen; for targets whose code
// needs fonts, text documents or the main queue.
template<class Application> void ensureApplication()
{
    static int argc = 1;
    static char name[] = "nimbra-fuzz";
    static char *argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static Application application(argc, argv);
}

} // namespace NimbraPro::Fuzz

#define NIMBRA_FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) \
            ::NimbraPro::Fuzz::fail(#condition, __FILE__, __LINE__); \
    } while (false)
