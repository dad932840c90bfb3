#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <compare>

namespace NimbraPro {

// A row in a sectioned list.
struct IndexPath
{
    int section = 0;
    int row = 0;

    friend auto operator<=>(const IndexPath &, const IndexPath &) = default;
};

inline size_t qHash(const IndexPath &indexPath, size_t seed = 0)
{
    return qHashMulti(seed, indexPath.section, indexPath.row);
}

// Readable failure messages in tests.
inline char *toString(const IndexPath &indexPath)
{
    return qstrdup(QByteArray(
        "IndexPath(" + QByteArray::number(indexPath.section) + ", " + QByteArray::number(indexPath.row) + ")")
                       .constData());
}

} // namespace NimbraPro
