/*
 * Drives the C interface in a process that starts without an application object: the three start
 * calls must come back refused, then the same process makes the object and a start goes through.
 * The order matters, because QTEST_APPLESS_MAIN makes no application and Qt Test runs the slots in
 * the order they are declared. Once applicationMadeOnce has run, the refusal rows could no longer
 * hold.
 */
#include "NimbraPro/NimbraC.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// The C interface in a process that has no application object yet, as a C host starts.
class CWithoutApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void startsRefusedWithoutApplication_data();
    void startsRefusedWithoutApplication();
    void applicationMadeOnce();

private:
    // Counts deliveries through userData, so each test reads its own local counter.
    static void callback(const char *, void *userData) { ++*static_cast<int *>(userData); }
};

void CWithoutApplicationTest::startsRefusedWithoutApplication_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("verification") << 0;
    QTest::newRow("customer verification") << 1;
    QTest::newRow("registration") << 2;
}

void CWithoutApplicationTest::startsRefusedWithoutApplication()
{
    QFETCH(int, call);
    QVERIFY(!QCoreApplication::instance());
    int calls = 0;
    NimbraHandle *handle = nimbra_create();
    NimbraResult result = NIMBRA_OK;
    switch (call) {
    case 0:
        result = nimbra_verification(handle, R"({"reference":"c-1","face":{}})",
            R"({"auth_type":"basic_auth","client_id":"id","secret_key":"key"})", nullptr, nullptr, callback, &calls);
        break;
    case 1:
        result = nimbra_customer_verification(handle, "client", "customer", nullptr, nullptr, callback, &calls);
        break;
    default:
        result = nimbra_register(handle, "client", "customer", nullptr, callback, &calls);
        break;
    }
    // Destroyed before the checks, since a failing QCOMPARE returns from the function at once and
    // would leave the handle behind.
    nimbra_destroy(handle);
    QCOMPARE(int(result), int(NIMBRA_ERROR_NO_APPLICATION));
    QCOMPARE(calls, 0);
    QVERIFY(QByteArray(nimbra_result_text(result)).contains("nimbra_application_create"));
}

void CWithoutApplicationTest::applicationMadeOnce()
{
    // Static because QApplication refers to argc and argv for its whole life, which may go on past
    // this function.
    static int argc = 1;
    static char name[] = "c-host";
    static char *argv[] = { name, nullptr };
    QCOMPARE(int(nimbra_application_create(&argc, argv)), int(NIMBRA_OK));
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(application);
    QCOMPARE(int(nimbra_application_create(&argc, argv)), int(NIMBRA_OK));
    QCOMPARE(QCoreApplication::instance(), application);

    // With it the kit starts, and the loop runs until the host quits it.
    int calls = 0;
    NimbraHandle *handle = nimbra_create();
    QCOMPARE(
        int(nimbra_verification(handle, R"({"reference":""})",
            R"({"auth_type":"basic_auth","client_id":"id","secret_key":"key"})", nullptr, nullptr, callback, &calls)),
        int(NIMBRA_OK));
    nimbra_destroy(handle);
    // The timer fires only once the loop below turns, so the quit meets a running loop and its 7
    // becomes the return value of the run.
    QTimer::singleShot(0, [] { nimbra_application_quit(7); });
    QCOMPARE(nimbra_application_run(), 7);
    QCOMPARE(calls, 1); // the refusal of the empty reference
}

QTEST_APPLESS_MAIN(CWithoutApplicationTest)
#include "tst_cwithoutapplication.moc"
