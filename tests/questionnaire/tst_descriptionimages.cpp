// Description pictures of question rows loaded from the simulated service: shown when small,
// refused when too large, missing or local, and never left over on a reused row.
#include "server/ServerFixture.h"

#include "NimbraPro/platform/ImageDownloader.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "simulator/QuestionnaireDescriptions.h"

#include <QLabel>
#include <QtTest>

using namespace NimbraPro;
namespace Descriptions = NimbraPro::Sim::QuestionnaireDescriptions;

// Each test configures a table cell directly with one question from the simulator's reply, lets
// the downloads settle, and then reads the cell's label and the simulator's request log. init()
// has to run in its order: the server must be up before the reply is built from its base URL, and
// the parsed questions are then shared by the tests through one list, where they are looked up by
// key. cleanup() takes the server down after each test or data row.
class DescriptionImagesTest : public QObject
{
    Q_OBJECT

    ServerFixture server;
    QList<QuestionModel> questions;

    // An unknown key gives a default question instead of failing, so a mistyped key shows up only
    // as a wrong row later.
    QuestionModel questionWithKey(const QString &key) const
    {
        for (const QuestionModel &question : questions) {
            if (question.uniqueKey == key)
                return question;
        }
        return {};
    }

private slots:
    void init()
    {
        QVERIFY2(server.started, qPrintable(server.startError));
        server.setUp();
        Descriptions::install(server.simulator);
        const std::optional<EDDAPIDataModel> model
            = EDDAPIDataModel::fromJson(Descriptions::reply(server.simulator.baseUrl()));
        QVERIFY(model);
        questions = *model->data->data->first().pages->first().questions;
        QCOMPARE(questions.size(), 8);
    }

    void cleanup() { server.tearDown(); }

    // Shown and fetched are separate columns because a picture can be requested and still refused:
    // the one over the cap costs a request, the file address costs none.
    void pictures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("small") << "image1" << true << true;
        QTest::newRow("over the size cap") << "image2" << false << true;
        QTest::newRow("missing") << "image4" << false << true;
        QTest::newRow("file address") << "imageFile" << false << false;
    }

    void pictures()
    {
        QFETCH(QString, key);
        QFETCH(bool, shown);
        QFETCH(bool, fetched);
        QuestionnaireTableViewCell cell;
        cell.configure(questionWithKey(key), nullptr, { 0, 0 });
        // The picture area is visible straight after configure(), even for rows whose picture is
        // refused later.
        QVERIFY(!cell.imageTopView->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(ImageDownloader::shared().pendingCount() == 0, 10000);
        // Runs events still queued after the last download, so that a picture delivered through
        // the event loop reaches the label before the check.
        QCoreApplication::processEvents();
        QCOMPARE(!cell.descriptionImage->pixmap().isNull(), shown);
        if (shown)
            QCOMPARE(cell.descriptionImage->pixmap().size(), QSize(24, 24));
        QCOMPARE(server.simulator.requests("GET", "/questionnaire/images/*").size(), fetched ? 1 : 0);
    }

    void reusedRowGetsNoLatePicture()
    {
        QuestionnaireTableViewCell cell;
        cell.configure(questionWithKey("image3"), nullptr, { 0, 0 }); // slow
        // The first request must have reached the server before the row is reused; otherwise no
        // reply would be on its way and the test would prove nothing.
        QTRY_VERIFY(server.simulator.requests("GET", "/questionnaire/images/*").size() == 1);
        cell.configure(questionWithKey("described7"), nullptr, { 0, 0 });
        // Waits 300 ms beyond the slow reply's delay, since an earlier check would pass before the
        // late picture could arrive.
        QTest::qWait(Descriptions::SlowImageMs + 300);
        QVERIFY(cell.imageTopView->isHidden());
        QVERIFY(cell.descriptionImage->pixmap().isNull());
    }

    // The heights fit 22 for each line after the first: two lines give 22, five give 4 x 22 = 88.
    // Only the two-line row shows the view below.
    void descriptionLines_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("below");
        QTest::newRow("one line") << "described6" << 0 << false;
        QTest::newRow("two lines") << "described7" << 22 << true;
        QTest::newRow("five lines") << "described8" << 88 << false;
    }

    void descriptionLines()
    {
        QFETCH(QString, key);
        QFETCH(int, height);
        QFETCH(bool, below);
        QuestionnaireTableViewCell cell;
        cell.configure(questionWithKey(key), nullptr, { 0, 0 });
        QCOMPARE(cell.textViewHeightConstraint, height);
        QCOMPARE(!cell.descriptionBelowView->isHidden(), below);
    }
};

QTEST_MAIN(DescriptionImagesTest)
#include "tst_descriptionimages.moc"
