#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

namespace NimbraPro {

namespace CountryListText {

// Code-point order of the two texts after canonical composition: case-sensitive, no locale.
bool lessByCodePoints(const QString &left, const QString &right);
// Whether the text holds the searched text, ignoring letter case only (accents count); both
// are compared canonically composed. An empty searched text never narrows anything.
bool containsIgnoringCase(const QString &text, const QString &searched);

} // namespace CountryListText

// The list behind the country pickers (country, dialling code, KYB country) and the
// questionnaire's country question: a stable code-point sort by a name, a case-only search,
// and the caller's current entry shown first while nothing is searched.
template<typename Entry> class CountryList
{
public:
    using Text = std::function<std::optional<QString>(const Entry &)>;

    // sortName orders the list; searchName is what a search looks into; code identifies the
    // current entry (two absent codes count as equal). A missing name counts as empty text.
    CountryList(Text sortName, Text searchName, Text code = {})
        : m_sortName(std::move(sortName))
        , m_searchName(std::move(searchName))
        , m_code(std::move(code))
    { }

    CountryList(const CountryList &) = delete;
    CountryList &operator=(const CountryList &) = delete;

    // The caller's current entry; set before load (the rows point at it).
    void setCurrent(std::optional<Entry> current)
    {
        m_current = std::move(current);
        m_rows.clear();
        m_hasRows = false;
    }
    const std::optional<Entry> &current() const { return m_current; }

    // Takes the entries in the service's order and sorts them; the rows become the
    // current-first list.
    void load(std::vector<Entry> entries)
    {
        std::vector<QList<uint>> keys;
        keys.reserve(entries.size());
        for (const Entry &entry : entries)
            keys.push_back(m_sortName(entry).value_or(QString()).normalized(QString::NormalizationForm_C).toUcs4());
        std::vector<std::size_t> order(entries.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&keys](std::size_t left, std::size_t right) {
            return std::lexicographical_compare(
                keys[left].cbegin(), keys[left].cend(), keys[right].cbegin(), keys[right].cend());
        });
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        m_searchNames.clear();
        m_searchNames.reserve(entries.size());
        for (std::size_t index : order) {
            sorted.push_back(std::move(entries[index]));
            m_searchNames.push_back(
                m_searchName(sorted.back()).value_or(QString()).normalized(QString::NormalizationForm_C));
        }
        m_entries = std::move(sorted);
        search(QString());
    }

    bool isLoaded() const { return m_entries.has_value(); }
    // The sorted list; empty before load.
    const std::vector<Entry> &entries() const
    {
        static const std::vector<Entry> none;
        return m_entries ? *m_entries : none;
    }

    // Narrows the rows. Empty text: the current-first list. Otherwise the entries whose search
    // name holds the text, in sorted order, the current entry only at its own place; no rows
    // at all before load.
    void search(const QString &text)
    {
        m_rows.clear();
        m_hasRows = m_entries.has_value();
        if (text.isEmpty()) {
            currentFirst();
            return;
        }
        if (!m_entries)
            return;
        const QString searched = text.normalized(QString::NormalizationForm_C);
        for (std::size_t index = 0; index < m_searchNames.size(); ++index) {
            if (m_searchNames[index].contains(searched, Qt::CaseInsensitive))
                m_rows.push_back(&(*m_entries)[index]);
        }
    }

    // The entries without the current entry's code, then the current entry itself at the
    // top (the caller's own value, even when the list lacks it). Without a current entry the
    // entries without a code drop out too. A list without codes keeps every entry.
    void currentFirst()
    {
        m_rows.clear();
        m_hasRows = true;
        const std::optional<QString> currentCode = m_current && m_code ? m_code(*m_current) : std::nullopt;
        if (m_current && m_code)
            m_rows.push_back(&*m_current);
        if (!m_entries)
            return;
        for (const Entry &entry : *m_entries) {
            if (!m_code || m_code(entry) != currentCode)
                m_rows.push_back(&entry);
        }
    }

    // Whether there is a row list at all (none while a search ran before load).
    bool hasRows() const { return m_hasRows; }
    int rowCount() const { return int(m_rows.size()); }
    // The entry of a row, or none outside the rows.
    const Entry *row(int index) const
    {
        return index >= 0 && index < int(m_rows.size()) ? m_rows[std::size_t(index)] : nullptr;
    }
    std::vector<Entry> rows() const
    {
        std::vector<Entry> result;
        result.reserve(m_rows.size());
        for (const Entry *entry : m_rows)
            result.push_back(*entry);
        return result;
    }

private:
    Text m_sortName;
    Text m_searchName;
    Text m_code;
    std::optional<Entry> m_current;
    std::optional<std::vector<Entry>> m_entries;
    std::vector<QString> m_searchNames;
    std::vector<const Entry *> m_rows;
    bool m_hasRows = false;
};

} // namespace NimbraPro
