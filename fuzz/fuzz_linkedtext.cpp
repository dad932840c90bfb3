// Server HTML turned into plain text with its links, as the labels with links show it.
#include "FuzzSupport.h"

#include "NimbraPro/platform/HtmlText.h"

#include <QGuiApplication>

using namespace NimbraPro;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const LinkedText linked = htmlToLinkedText(Fuzz::text(data, size));
    // Links lie inside the text, in order and apart, and each is found where it lies.
    qsizetype end = 0;
    for (const TextLink &link : linked.links) {
        NIMBRA_FUZZ_CHECK(link.start >= end && link.length > 0);
        NIMBRA_FUZZ_CHECK(link.start + link.length <= linked.text.size());
        NIMBRA_FUZZ_CHECK(linked.linkAt(link.start) == link.url);
        end = link.start + link.length;
    }
    NIMBRA_FUZZ_CHECK(!linked.linkAt(-1) && !linked.linkAt(linked.text.size()));
    return 0;
}
