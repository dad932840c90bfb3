// One keystroke of a country picker's search over 250 countries (the sorted list's own
// search, its rows kept) against a bare case-insensitive contains loop over the same names,
// in the same run. Goal: a keystroke at most 1 ms (the median); the bench fails when it is
// missed.
#include "BenchGoals.h"
#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/CountryModel.h"
#include "simulator/SelectionScenarios.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

// What a user types, keystroke by keystroke, and deletes again.
const QStringList keystrokes { "u", "un", "uni", "unit", "united", "unite", "uni", "un", "u", "c", "co", "cot", "cote",
    "p", "pr", "pro", "z", "za", "zam", "A", "Al", "Alg" };
constexpr int rounds = 2000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class CountrySearchBench : public QObject
{
    Q_OBJECT

private slots:
    void searchAgainstContainsLoop()
    {
        const QStringList names = Sim::SelectionScenarios::countryNames();
        std::vector<CountryModel> countries;
        for (int index = 0; index < names.size(); ++index) {
            CountryModel country;
            country.isoCode = QString::number(index);
            country.name = names[index];
            country.localNameCountry = names[index];
            countries.push_back(country);
        }
        CountryList<CountryModel> list([](const CountryModel &c) { return c.name; },
            [](const CountryModel &c) { return c.localNameCountry; }, [](const CountryModel &c) { return c.isoCode; });
        list.load(countries);

        std::vector<double> listTimes;
        std::vector<double> loopTimes;
        qint64 sink = 0;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            for (const QString &text : keystrokes) {
                timer.start();
                list.search(text);
                listTimes.push_back(double(timer.nsecsElapsed()));
                sink += list.rowCount();

                timer.start();
                int matches = 0;
                for (const QString &name : names) {
                    if (name.contains(text, Qt::CaseInsensitive))
                        ++matches;
                }
                loopTimes.push_back(double(timer.nsecsElapsed()));
                sink += matches;
            }
        }
        const double listNs = median(listTimes);
        const double loopNs = median(loopTimes);
        const Bench::Verdict verdict = Bench::medianAtMost(listTimes, 1e6);
        qInfo("countries %lld, per keystroke: list %.1f us, contains loop %.1f us, ratio %.2f (checksum %lld); goal "
              "at most 1 ms: %s",
            qlonglong(names.size()), listNs / 1000, loopNs / 1000, listNs / loopNs, sink, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "a keystroke's search takes longer than 1 ms");
    }
};

QTEST_GUILESS_MAIN(CountrySearchBench)
#include "bench_countrysearch.moc"
