// The questionnaire rows: a 30-question page of mixed types configured and laid out in a table
// offscreen, against the same table of plain label rows in the same run; and 500 questions on
// one page, to see what a table without row virtualisation costs.
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/QuestionAirTableViewCell.h"
#include "NimbraPro/questionnaire/screen/QuestionCellRules.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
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
        case CellKind::QuestionAirTableViewCell: {
            auto *cell
                = table->dequeueReusableCell<QuestionAirTableViewCell>(QuestionAirTableViewCell::Identifier, indexPath);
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

struct Table
{
    QWidget window;
    TableView *table;
    Rows rows;

    explicit Table(const QList<QuestionModel> &questions, bool plain)
    {
        window.resize(390, 844);
        auto *layout = new QVBoxLayout(&window);
        table = new TableView(&window);
        layout->addWidget(table);
        table->registerCell<LabelCell>(QStringLiteral("LabelCell"));
        table->registerCell<HeadingTableViewCell>(HeadingTableViewCell::Identifier);
        table->registerCell<QuestionAirTableViewCell>(QuestionAirTableViewCell::Identifier);
        table->registerCell<TextViewInputTableViewCell>(TextViewInputTableViewCell::Identifier);
        table->registerCell<DropDownSelectTableViewCell>(DropDownSelectTableViewCell::Identifier);
        table->registerCell<RadioButtonsTableViewCell>(RadioButtonsTableViewCell::Identifier);
        table->registerCell<RangeSelectTableViewCell>(RangeSelectTableViewCell::Identifier);
        table->registerCell<DateSelectTableViewCell>(DateSelectTableViewCell::Identifier);
        rows.questions = questions;
        rows.plain = plain;
        table->setDataSource(&rows);
        window.show();
    }

    // One reload: every row configured and the table laid out.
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

} // namespace

class QuestionnaireRowsBench : public QObject
{
    Q_OBJECT

private slots:
    void mixedPageAgainstLabels()
    {
        const QList<QuestionModel> page = mixedPage(30);
        Table rows(page, false);
        Table labels(page, true);
        rows.reloadMs(); // first reload makes the cells
        labels.reloadMs();
        std::vector<double> configured, plain;
        for (int round = 0; round < 31; ++round) {
            configured.push_back(rows.reloadMs());
            plain.push_back(labels.reloadMs());
        }
        const double ratio = medianMs(configured) / medianMs(plain);
        qInfo("30 mixed questions %.2f ms, 30 label rows %.2f ms: ratio %.2fx (target at most 2x): %s",
            medianMs(configured), medianMs(plain), ratio, ratio <= 2.0 ? "within target" : "OVER TARGET");
        QVERIFY2(ratio <= 2.0, "the questionnaire page costs more than 2x plain label rows");
    }

    void fiveHundredQuestions()
    {
        const QList<QuestionModel> page = mixedPage(500);
        QElapsedTimer timer;
        timer.start();
        Table rows(page, false);
        const double first = rows.reloadMs();
        const double created = timer.nsecsElapsed() / 1e6;
        std::vector<double> reloads;
        for (int round = 0; round < 5; ++round)
            reloads.push_back(rows.reloadMs());
        qInfo("500 questions on one page: first reload %.1f ms (%.1f ms with the table), later reloads %.1f ms, "
              "content %d px high",
            first, created, medianMs(reloads), rows.table->contentHeight());
    }
};

QTEST_MAIN(QuestionnaireRowsBench)
#include "bench_questionnairerows.moc"
