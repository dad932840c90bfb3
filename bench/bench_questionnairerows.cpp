// The questionnaire rows: a 30-question page of mixed types built, laid out and shown in a
// window offscreen, against the same window with a table of plain label rows in the same run;
// later reloads of both; and 500 questions on one page against 500 label rows, and its later
// reloads against those of the 30-question page.
#include "BenchGoals.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/QuestionCellRules.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace NimbraPro;
using namespace NimbraPro::QuestionCellRules;

namespace {

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The types in turn, with a description on every third question and options where they fit.
QList<QuestionModel> mixedPage(int count)
{
    const QStringList types { "text", "number", "float", "email", "textarea", "select", "radio", "range", "datetime",
        "text" };
    QList<QuestionModel> questions;
    for (int index = 0; index < count; ++index) {
        QuestionModel question;
        question.uniqueKey = QStringLiteral("q%1").arg(index);
        question.questionHashID = QStringLiteral("h%1").arg(index);
        question.questionType = types.at(index % types.size());
        question.isHeading = index % types.size() == types.size() - 1;
        question.isRequired = index % 2 == 0;
        question.questionName = QStringLiteral("Question number %1 of the page, asked plainly").arg(index + 1);
        if (index % 3 == 0)
            question.description
                = QStringLiteral("<p>Some guidance for question %1,<br>with a second line.</p>").arg(index);
        QList<Option> options;
        for (int option = 0; option < 4; ++option) {
            Option entry;
            entry.name = QStringLiteral("Choice %1").arg(option + 1);
            entry.optionHashID = QStringLiteral("o%1").arg(option);
            options.append(entry);
        }
        question.options = options;
        question.startRange = 0;
        question.endRange = 100;
        questions.append(question);
    }
    return questions;
}

class LabelCell : public TableViewCell
{
    Q_OBJECT
public:
    LabelCell()
    {
        auto *layout = new QVBoxLayout(contentView());
        label = new QLabel(contentView());
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QLabel *label;
};

class Rows : public TableViewDataSource
{
public:
    QList<QuestionModel> questions;
    bool plain = false;

    int numberOfRows(TableView *, int) const override { return int(questions.size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override
    {
        const QuestionModel &question = questions.at(indexPath.row);
        if (plain) {
            auto *cell = table->dequeueReusableCell<LabelCell>(QStringLiteral("LabelCell"), indexPath);
            cell->label->setText(question.questionName.value_or(QString()));
            return cell;
        }
        switch (cellKindFor(question)) {
        case CellKind::HeadingTableViewCell: {
            auto *cell = table->dequeueReusableCell<HeadingTableViewCell>(HeadingTableViewCell::Identifier, indexPath);
            cell->configure(question);
            return cell;
        }
        case CellKind::QuestionnaireTableViewCell: {
            auto *cell = table->dequeueReusableCell<QuestionnaireTableViewCell>(
                QuestionnaireTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr, indexPath);
            return cell;
        }
        case CellKind::TextViewInputTableViewCell: {
            auto *cell = table->dequeueReusableCell<TextViewInputTableViewCell>(
                TextViewInputTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr);
            return cell;
        }
        case CellKind::DropDownSelectTableViewCell: {
            auto *cell = table->dequeueReusableCell<DropDownSelectTableViewCell>(
                DropDownSelectTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr, nullptr, indexPath);
            return cell;
        }
        case CellKind::RadioButtonsTableViewCell: {
            auto *cell = table->dequeueReusableCell<RadioButtonsTableViewCell>(
                RadioButtonsTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr);
            return cell;
        }
        case CellKind::RangeSelectTableViewCell: {
            auto *cell
                = table->dequeueReusableCell<RangeSelectTableViewCell>(RangeSelectTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr);
            return cell;
        }
        case CellKind::DateSelectTableViewCell: {
            auto *cell
                = table->dequeueReusableCell<DateSelectTableViewCell>(DateSelectTableViewCell::Identifier, indexPath);
            cell->configure(question, nullptr);
            return cell;
        }
        default:
            break;
        }
        return table->dequeueReusableCell<LabelCell>(QStringLiteral("LabelCell"), indexPath);
    }
};

// Counts the paints the rows of one window receive, to check both sides show the same rows.
class PaintCounter : public QObject
{
public:
    QSet<const QObject *> painted;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<TableViewCell *>(watched))
            painted.insert(watched);
        return false;
    }
};

struct Table
{
    QWidget window;
    TableView *table;
    Rows rows;

    explicit Table(const QList<QuestionModel> &questions, bool plain)
    {
        window.resize(390, 844);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        table = new TableView(&window);
        table->setRowHeight(TableView::automaticDimension);
        table->setSeparatorsVisible(false);
        layout->addWidget(table);
        table->registerCell<LabelCell>(QStringLiteral("LabelCell"));
        table->registerCell<HeadingTableViewCell>(HeadingTableViewCell::Identifier);
        table->registerCell<QuestionnaireTableViewCell>(QuestionnaireTableViewCell::Identifier);
        table->registerCell<TextViewInputTableViewCell>(TextViewInputTableViewCell::Identifier);
        table->registerCell<DropDownSelectTableViewCell>(DropDownSelectTableViewCell::Identifier);
        table->registerCell<RadioButtonsTableViewCell>(RadioButtonsTableViewCell::Identifier);
        table->registerCell<RangeSelectTableViewCell>(RangeSelectTableViewCell::Identifier);
        table->registerCell<DateSelectTableViewCell>(DateSelectTableViewCell::Identifier);
        rows.questions = questions;
        rows.plain = plain;
        table->setDataSource(&rows);
    }

    // What a person waits for when the page opens: the rows made and configured, the first
    // layout and the first paint of the window.
    void firstShow()
    {
        table->reloadData();
        window.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    // One later reload: every row configured again and the table laid out.
    double reloadMs()
    {
        // As in a running app, a reload starts with the events of the last one delivered:
        // left queued, they pile up and every new post searches them all.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QElapsedTimer timer;
        timer.start();
        table->reloadData();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.layout()->activate();
        return timer.nsecsElapsed() / 1e6;
    }
};

struct Shown
{
    int rows = 0; // rows the table holds
    int painted = 0; // cells painted at the first show
};

// Builds a window of the rows and shows it once; the time it takes, and what it showed.
double buildAndShowMs(const QList<QuestionModel> &questions, bool plain, Shown *shown = nullptr)
{
    // The last window's deletions must not land in this one's time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    PaintCounter counter;
    if (shown)
        qApp->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    double elapsed = 0;
    {
        Table table(questions, plain);
        table.firstShow();
        elapsed = timer.nsecsElapsed() / 1e6;
        if (shown) {
            shown->rows = table.table->numberOfRows(0);
            shown->painted = int(counter.painted.size());
        }
    }
    if (shown)
        qApp->removeEventFilter(&counter);
    return elapsed;
}

} // namespace

class QuestionnaireRowsBench : public QObject
{
    Q_OBJECT

private slots:
    // The same rows, the same window: the page's cells against plain label cells, each side
    // built, laid out and shown from nothing, alternating in one run.
    void mixedPageAgainstLabels()
    {
        const QList<QuestionModel> page = mixedPage(30);
        Shown questionRows, labelRows;
        buildAndShowMs(page, false, &questionRows); // fonts, styles and first-use costs
        buildAndShowMs(page, true, &labelRows);
        // The label rows are shorter, so more of them fit in the window.
        qInfo("first show: %d question rows, %d painted; %d label rows, %d painted", questionRows.rows,
            questionRows.painted, labelRows.rows, labelRows.painted);
        QVERIFY2(questionRows.rows == page.size() && labelRows.rows == page.size(), "both tables hold every row");
        QVERIFY2(questionRows.painted > 0 && labelRows.painted > 0, "both windows paint their rows");
        std::vector<double> configured, plain;
        for (int round = 0; round < 21; ++round) {
            configured.push_back(buildAndShowMs(page, false));
            plain.push_back(buildAndShowMs(page, true));
        }
        const std::vector<double> ratios = Bench::perRound(configured, plain);
        const Bench::Verdict verdict = Bench::medianAtMost(ratios, 2.0);
        qInfo("built and shown: 30 mixed questions %.2f ms, 30 label rows %.2f ms: ratio %.2fx, median of the "
              "rounds' (goal at most 2x): %s",
            medianMs(configured), medianMs(plain), Bench::medianOf(ratios), Bench::text(verdict));

        Table rows(page, false);
        Table labels(page, true);
        rows.firstShow();
        labels.firstShow();
        std::vector<double> rowReloads, labelReloads;
        for (int round = 0; round < 21; ++round) {
            rowReloads.push_back(rows.reloadMs());
            labelReloads.push_back(labels.reloadMs());
        }
        qInfo("a later reload: 30 mixed questions %.3f ms, 30 label rows %.3f ms", medianMs(rowReloads),
            medianMs(labelReloads));
        QVERIFY2(Bench::met(verdict), "the questionnaire page costs more than 2x plain label rows");
    }

    // 500 questions on one page, built and shown against 500 label rows; a later reload of the
    // 500 against one of the 30-question page, as both show the same rows.
    void fiveHundredQuestions()
    {
        const QList<QuestionModel> page = mixedPage(500);
        buildAndShowMs(page, false);
        buildAndShowMs(page, true);
        std::vector<double> builds, labelBuilds;
        for (int round = 0; round < Bench::fewestRounds; ++round) {
            builds.push_back(buildAndShowMs(page, false));
            labelBuilds.push_back(buildAndShowMs(page, true));
        }
        Table rows(page, false);
        Table thirty(mixedPage(30), false);
        rows.firstShow();
        thirty.firstShow();
        std::vector<double> reloads, thirtyReloads;
        for (int round = 0; round < 21; ++round) {
            reloads.push_back(rows.reloadMs());
            thirtyReloads.push_back(thirty.reloadMs());
        }
        const std::vector<double> buildRatios = Bench::perRound(builds, labelBuilds);
        const std::vector<double> reloadRatios = Bench::perRound(reloads, thirtyReloads);
        const Bench::Verdict buildVerdict = Bench::medianAtMost(buildRatios, 2.0);
        const Bench::Verdict reloadVerdict = Bench::medianAtMost(reloadRatios, 2.0);
        qInfo("500 questions built and shown %.1f ms, 500 label rows %.1f ms: ratio %.2fx, median of the rounds' "
              "(goal at most 2x): %s",
            medianMs(builds), medianMs(labelBuilds), Bench::medianOf(buildRatios), Bench::text(buildVerdict));
        qInfo("a later reload: 500 questions %.2f ms, 30 questions %.2f ms: ratio %.2fx, median of the rounds' (goal "
              "at most 2x): %s; content %d px high",
            medianMs(reloads), medianMs(thirtyReloads), Bench::medianOf(reloadRatios), Bench::text(reloadVerdict),
            rows.table->contentHeight());
        QVERIFY2(Bench::met(buildVerdict), "500 questions cost more than 2x as many label rows");
        QVERIFY2(Bench::met(reloadVerdict), "a reload of 500 questions costs more than 2x one of 30");
    }
};

QTEST_MAIN(QuestionnaireRowsBench)
#include "bench_questionnairerows.moc"
