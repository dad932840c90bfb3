/*
 * Exercises the country list template with short text-coded entries, then with the real country
 * model. pairsOf turns texts into entries, makeList puts them into a list, and textsOf turns the
 * visible rows back into the same notation, so results can be compared as plain string lists. A
 * search changes which rows are visible but not the loaded entries, so a list can be searched
 * again without reloading. The sorting cases depend on code points rather than on a locale.
 */
#include "NimbraPro/core/CountryCodeModel.h"
#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/core/KYBCountryModel.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// Entries as "code:name" texts; a bare "name" has no code, "-" is a missing name.
struct Pair
{
    // Absent and empty are different values: ":X" gives an empty code, while "X" gives none at
    // all.
    std::optional<QString> code;
    std::optional<QString> name;
};

std::vector<Pair> pairsOf(const QStringList &texts)
{
    std::vector<Pair> pairs;
    for (const QString &text : texts) {
        // Only the first colon separates, so "a:b:c" gives the code "a" and the name "b:c".
        const qsizetype colon = text.indexOf(':');
        Pair pair;
        if (colon >= 0)
            pair.code = text.left(colon);
        const QString name = colon >= 0 ? text.mid(colon + 1) : text;
        // Only "-" leaves the name unset; "xx:" gives an entry whose name is present but empty.
        if (name != "-")
            pair.name = name;
        pairs.push_back(pair);
    }
    return pairs;
}

// The reverse of pairsOf, read through rowCount() and row() alone. The pointer is used unchecked
// because row() must give an entry for each index below rowCount().
QStringList textsOf(const CountryList<Pair> &list)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row) {
        const Pair *pair = list.row(row);
        texts << (pair->code ? *pair->code + ":" : QString()) + pair->name.value_or("-");
    }
    return texts;
}

// The caller keeps ownership of the list and gets the same pointer back. An empty current text
// means that setCurrent is not called at all; otherwise pairsOf makes exactly one entry from the
// one text, so front() is valid.
CountryList<Pair> *makeList(CountryList<Pair> *list, const QStringList &entries, const QString &current)
{
    if (!current.isEmpty())
        list->setCurrent(pairsOf({ current }).front());
    list->load(pairsOf(entries));
    return list;
}

// Passed as the getters of the list. The tests give name twice because sorting and searching use
// the same text here; in realModels the second getter differs, and the search there finds its
// match through it.
auto name = [](const Pair &pair) { return pair.name; };
auto code = [](const Pair &pair) { return pair.code; };

} // namespace

// The sort, search and current-first rule shared by the country pickers.
class CountryListTest : public QObject
{
    Q_OBJECT

private slots:
    void sortAndSearch_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");

        // 'Z' is U+005A and 'a' is U+0061, so "Zimbabwe" comes before "aland".
        QTest::newRow("upper case before lower case") << QStringList { "zw:Zimbabwe", "ax:aland",
            "al:Albania" } << QString() << QString() << QStringList { "al:Albania", "zw:Zimbabwe", "ax:aland" };
        // The sort has to be stable: "cd" stays ahead of "cg" because it was loaded first,
        // although Andorra moves in front of both.
        QTest::newRow("equal names keep the service's order") << QStringList { "cd:Congo", "ad:Andorra",
            "cg:Congo" } << QString() << QString() << QStringList { "ad:Andorra", "cd:Congo", "cg:Congo" };
        // "Côte" composed and decomposed are one name; the accent sorts after every ASCII letter.
        QTest::newRow("accents by code point after composition")
            << QStringList { QString::fromUtf8("ci:Co\u0302te d'Ivoire"), "cr:Costa Rica", "cz:Czechia" } << QString()
            << QString() << QStringList { "cr:Costa Rica", "cz:Czechia", QString::fromUtf8("ci:C\u00f4te d'Ivoire") };
        QTest::newRow("current first with an empty search") << QStringList { "af:Afghanistan", "pk:Pakistan",
            "zm:Zambia" } << "pk:Pakistan" << QString() << QStringList { "pk:Pakistan", "af:Afghanistan", "zm:Zambia" };
        // The list shows one row more than was loaded.
        QTest::newRow("current shown even when the list lacks it")
            << QStringList { "af:Afghanistan" } << "xx:Atlantis" << QString()
            << QStringList { "xx:Atlantis", "af:Afghanistan" };
        // The three names all contain an "a", so nothing is filtered out and only the position of
        // Zambia shows the rule.
        QTest::newRow("current at its own place while searching")
            << QStringList { "af:Afghanistan", "pk:Pakistan", "zm:Zambia" } << "zm:Zambia"
            << "A" << QStringList { "af:Afghanistan", "pk:Pakistan", "zm:Zambia" };
        // A match may start anywhere in the name: "uNi" is found after the comma in the Tanzanian
        // entry. Uganda has no "uni" and drops out.
        QTest::newRow("search ignores case only") << QStringList { "gb:United Kingdom", "tz:Tanzania, United Republic",
            "ug:Uganda" } << QString() << "uNi" << QStringList { "tz:Tanzania, United Republic", "gb:United Kingdom" };
        QTest::newRow("search keeps accents")
            << QStringList { QString::fromUtf8("ci:C\u00f4te d'Ivoire"), "cv:Cote Verte" } << QString() << "cote"
            << QStringList { "cv:Cote Verte" };
        // The searched O followed by U+0302 has to be composed to U+00D4 and case-folded before it
        // can match the stored U+00F4.
        QTest::newRow("search matches a decomposed accent")
            << QStringList { QString::fromUtf8("ci:C\u00f4te d'Ivoire"), "cv:Cote Verte" } << QString()
            << QString::fromUtf8("CO\u0302TE") << QStringList { QString::fromUtf8("ci:C\u00f4te d'Ivoire") };
        // This holds for a list that was given a code getter; listWithoutCodesKeepsEveryEntry
        // shows the opposite for one without it.
        QTest::newRow("without a current entry the codeless entries drop out")
            << QStringList { "Nowhere", "fr:France" } << QString() << QString() << QStringList { "fr:France" };
        QTest::newRow("a missing name sorts first and never matches") << QStringList { "zm:Zambia", "xx:-",
            "dz:algeria" } << QString() << QString() << QStringList { "xx:-", "zm:Zambia", "dz:algeria" };
        QTest::newRow("a missing name is not found")
            << QStringList { "zm:Zambia", "xx:-", "dz:algeria" } << QString() << "ALG" << QStringList { "dz:algeria" };
    }

    void sortAndSearch()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, current);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);

        CountryList<Pair> list(name, name, code);
        makeList(&list, entries, current);
        list.search(search);
        QStringList expected;
        for (const QString &row : rows)
            expected << row.normalized(QString::NormalizationForm_D);
        QStringList actual;
        for (const QString &row : textsOf(list))
            actual << row.normalized(QString::NormalizationForm_D);
        QCOMPARE(actual, expected);
    }

    // The current entry moves twice: to its sorted place while a search text is set, and back to
    // the top once the text is empty, with no new load in between.
    void clearingTheSearchPutsTheCurrentBackOnTop()
    {
        CountryList<Pair> list(name, name, code);
        makeList(&list, { "af:Afghanistan", "pk:Pakistan", "zm:Zambia" }, "zm:Zambia");
        list.search("a");
        QCOMPARE(textsOf(list).first(), "af:Afghanistan");
        list.search(QString());
        QCOMPARE(textsOf(list), QStringList({ "zm:Zambia", "af:Afghanistan", "pk:Pakistan" }));
    }

    // A list without codes (the KYB labels) has no current entry and keeps every entry.
    void listWithoutCodesKeepsEveryEntry()
    {
        // Without the third getter no entry can be recognised by its code. Both "Zambia" entries
        // stay, so equal names are not merged, and the missing name sorts first.
        CountryList<Pair> list(name, name);
        list.load(pairsOf({ "Zambia", "algeria", "-", "Zambia" }));
        QCOMPARE(textsOf(list), QStringList({ "-", "Zambia", "Zambia", "algeria" }));
    }

    void searchBeforeLoadHasNoRows()
    {
        CountryList<Pair> list(name, name, code);
        list.search("a");
        QVERIFY(!list.hasRows());
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.row(0), nullptr);
        // A current entry alone is enough for one row, even though load() was never called. The
        // search has to be cleared first, as "a" is still in force when the entry is set.
        list.setCurrent(Pair { "pk", "Pakistan" });
        list.search(QString());
        QVERIFY(list.hasRows());
        QCOMPARE(list.rowCount(), 1);
    }

    void rowsOutsideTheListAreNone()
    {
        CountryList<Pair> list(name, name, code);
        list.load(pairsOf({ "af:Afghanistan" }));
        // Valid rows run from 0 to rowCount() - 1; one past the end and a negative index both give
        // null rather than an out-of-range read.
        QVERIFY(list.row(0));
        QCOMPARE(list.row(1), nullptr);
        QCOMPARE(list.row(-1), nullptr);
    }

    // The text helpers the questionnaire's country question uses.
    void textHelpers_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("less");
        QTest::newRow("case") << "Zulu"
                              << "alpha" << true;
        // Equal texts must not count as less, or the function could not serve as a sort
        // comparison.
        QTest::newRow("equal") << "Congo"
                               << "Congo" << false;
        QTest::newRow("composition") << QString::fromUtf8("Co\u0302te") << QString::fromUtf8("C\u00f4te") << false;
        // UTF-16 order would put U+1F600 (a surrogate pair) before U+FF21.
        QTest::newRow("beyond the basic plane")
            << QString::fromUtf8("\uff21") << QString::fromUcs4(U"\U0001F600") << true;
    }

    void textHelpers()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, less);
        QCOMPARE(CountryListText::lessByCodePoints(left, right), less);
        // The upper-case form has to contain the lower-case one, so "CÔTE" must match "côte" and
        // not only ASCII pairs such as "ZULU" and "zulu".
        QVERIFY(CountryListText::containsIgnoringCase(left.toUpper(), left.toLower()));
    }

    // The real models read through the same base.
    void realModels()
    {
        CountryList<CountryModel> countries([](const CountryModel &c) { return c.name; },
            [](const CountryModel &c) { return c.localNameCountry; }, [](const CountryModel &c) { return c.isoCode; });
        CountryModel pakistan;
        pakistan.isoCode = "pk";
        pakistan.name = "Pakistan";
        pakistan.localNameCountry = "Pakistan";
        CountryModel austria;
        austria.isoCode = "at";
        austria.name = "Austria";
        austria.localNameCountry = QString::fromUtf8("\u00d6sterreich");
        countries.setCurrent(pakistan);
        countries.load({ pakistan, austria });
        // Pakistan is both the current entry and a loaded one, yet it appears once, ahead of
        // Austria, which would otherwise sort first.
        QCOMPARE(countries.rows(), std::vector<CountryModel>({ pakistan, austria }));
        // Only the local name contains this text, with a capital Ö. Pakistan is dropped although
        // it is current, since a search gives the current entry no special place.
        countries.search(QString::fromUtf8("\u00f6ster"));
        QCOMPARE(countries.rows(), std::vector<CountryModel>({ austria }));
    }
};

QTEST_GUILESS_MAIN(CountryListTest)
#include "tst_countrylist.moc"
