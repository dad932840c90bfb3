// Sealing and opening a 5 MB request body with the payload envelope, against OpenSSL's raw
// AES-256-CBC plus Base64 of the same bytes in the same run. The kit's side starts from the
// request dictionary and ends with the opened dictionary (JSON writing and reading included, the
// sealed reply read from its body bytes), as the kit does it; the raw side starts and ends with
// the JSON bytes.
//
// Each side runs in a process of its own (the bench runs itself again with --side kit|raw),
// with the C library's allocator exactly as it comes (no setting changed), as a host that seals
// and opens envelopes all day has it: after a few cycles to settle, every cycle is timed, and
// the side's figure is the median cycle. So neither side pays for pages the other one left
// behind, and each pays for what its own buffers cost the allocator. Several processes per
// side, taken in turns; the verdict is on the median of their CPU times (the machine may be
// shared); wall time and minor page faults a cycle are printed beside it. Goal: the kit at most
// 2x raw OpenSSL, on the ratios of the processes taken in turns; the bench fails when it is
// missed.
#include "BenchGoals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/JsonSerialization.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <sys/resource.h>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int bodyBytes = 5 * 1000 * 1000;

// A verification request as the kit sends it: a few settings and one large image proof.
QVariantMap makeRequest()
{
    QByteArray image(bodyBytes * 3 / 4 - 400, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &byte : image)
        byte = char(random.bounded(256));
    return QVariantMap {
        { "reference", "ref-bench-1" },
        { "country", "gb" },
        { "language", "en" },
        { "show_feedback_form", "0" },
        { "initiated_source", "ios_ruzido" },
        { "face",
            QVariantMap { { "proof", "data:image/png;base64," + QString::fromLatin1(image.toBase64()) },
                { "allow_offline", "1" } } },
    };
}

// OpenSSL alone: encrypt the bytes and Base64 them; then decode and decrypt.
QByteArray rawSeal(const QByteArray &plain, const unsigned char *key)
{
    unsigned char iv[16];
    RAND_bytes(iv, sizeof iv);
    QByteArray cipher(plain.size() + 32, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    std::memcpy(out, iv, 16);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(
        context, out + 16, &written, reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(context, out + 16 + written, &last);
    EVP_CIPHER_CTX_free(context);
    const int cipherLength = 16 + written + last;
    QByteArray encoded(4 * ((cipherLength + 2) / 3) + 1, Qt::Uninitialized);
    const int encodedLength = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()), out, cipherLength);
    encoded.truncate(encodedLength);
    return encoded;
}

QByteArray rawOpen(const QByteArray &encoded, const unsigned char *key)
{
    QByteArray cipher(encoded.size() * 3 / 4 + 3, Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(cipher.data());
    int length
        = EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char *>(encoded.constData()), int(encoded.size()));
    length -= int(encoded.endsWith("==") ? 2 : encoded.endsWith('=') ? 1 : 0);
    QByteArray plain(length, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, bytes);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &written, bytes + 16, length - 16);
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(plain.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    plain.truncate(written + last);
    return plain;
}

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
    double faults = 0;
};

class Meter
{
public:
    Meter()
    {
        read(m_cpu, m_faults);
        m_timer.start();
    }
    Sample stop() const
    {
        double cpu = 0;
        double faults = 0;
        read(cpu, faults);
        return { m_timer.nsecsElapsed() / 1e6, cpu - m_cpu, faults - m_faults };
    }

private:
    static void read(double &cpuMs, double &faults)
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        faults = double(usage.ru_minflt);
    }
    QElapsedTimer m_timer;
    double m_cpu = 0;
    double m_faults = 0;
};

Sample median(const std::vector<Sample> &samples)
{
    auto middle = [&samples](double Sample::*field) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return { middle(&Sample::wallMs), middle(&Sample::cpuMs), middle(&Sample::faults) };
}

QJsonObject toJson(const Sample &sample)
{
    return { { "wallMs", sample.wallMs }, { "cpuMs", sample.cpuMs }, { "faults", sample.faults } };
}

Sample fromJson(const QJsonObject &object)
{
    return { object.value("wallMs").toDouble(), object.value("cpuMs").toDouble(), object.value("faults").toDouble() };
}

QString text(const Sample &sample)
{
    return QStringLiteral("%1 ms wall, %2 ms CPU, %3 page faults")
        .arg(sample.wallMs, 0, 'f', 1)
        .arg(sample.cpuMs, 0, 'f', 1)
        .arg(sample.faults, 0, 'f', 0);
}

// One side's work: seal and open once, results released before the meter stops.
struct Sides
{
    QVariantMap request;
    QByteArray json;
    QByteArray key;

    Sides()
    {
        secretKey = QStringLiteral("bench-secret-key");
        request = makeRequest();
        json = JsonSerialization::data(request).value_or(QByteArray());
        key = EncryptionHelper::derivedKeyText(secretKey).toLatin1();
    }

    // The kit: the request body sealed; the same envelope read back as a reply body and
    // opened, as the kit reads a sealed reply.
    Sample kit() const
    {
        Meter meter;
        {
            std::optional<QByteArray> body = EncryptionHelper::seal(request, secretKey);
            std::optional<QVariant> reply = JsonSerialization::parse(*body, QLatin1StringView("e_data"));
            body.reset();
            QByteArray eData = reply->toMap().value("e_data").toByteArray();
            reply.reset();
            std::optional<QVariantMap> opened = EncryptionHelper::decrypt(std::move(eData), secretKey);
            if (!opened || opened->size() != request.size())
                qFatal("the envelope did not open");
        }
        return meter.stop();
    }

    Sample raw() const
    {
        const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
        Meter meter;
        QByteArray encoded = rawSeal(json, keyBytes);
        QByteArray plain = rawOpen(encoded, keyBytes);
        if (plain.size() != json.size())
            qFatal("OpenSSL did not open");
        plain = QByteArray();
        encoded = QByteArray();
        return meter.stop();
    }
};

// Six: the fewest pairs whose median has a range at 95 % (BenchGoals.h).
constexpr int processes = 6;
constexpr int settlingCycles = 10;
constexpr int timedCycles = 40;
constexpr double goalRatio = 2.0;

// --side kit|raw: many cycles of one side in this process, the allocator as it comes; the
// median cycle (after the settling ones) and the first one as a line of JSON.
int runSide(const QString &side)
{
    const Sides sides;
    const auto cycle = [&sides, kit = side == "kit"] { return kit ? sides.kit() : sides.raw(); };
    const Sample first = cycle();
    for (int index = 1; index < settlingCycles; ++index)
        cycle();
    std::vector<Sample> timed;
    for (int index = 0; index < timedCycles; ++index)
        timed.push_back(cycle());
    const QJsonObject result { { "first", toJson(first) }, { "steady", toJson(median(timed)) } };
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

} // namespace

class EnvelopeBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const Sides sides;
        QVERIFY(sides.json.size() > bodyBytes - 1000 && sides.json.size() < bodyBytes + 1000);
        const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(sides.request, secretKey);
        QVERIFY(envelope);
        QCOMPARE(
            EncryptionHelper::decrypt(envelope->value("e_data").toString()), std::optional<QVariantMap>(sides.request));
        const auto *keyBytes = reinterpret_cast<const unsigned char *>(sides.key.constData());
        QCOMPARE(rawOpen(rawSeal(sides.json, keyBytes), keyBytes), sides.json);
    }

    // Each side in processes of its own, steady state.
    void eachSideInItsOwnProcess()
    {
        std::vector<Sample> kit;
        std::vector<Sample> raw;
        std::vector<Sample> kitFirst;
        std::vector<Sample> rawFirst;
        for (int run = 0; run < processes; ++run) {
            for (const QString side : { "kit", "raw" }) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--side"), side });
                QVERIFY(child.waitForFinished(300000));
                QCOMPARE(child.exitCode(), 0);
                const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
                QVERIFY(result.contains("steady"));
                (side == "kit" ? kit : raw).push_back(fromJson(result.value("steady").toObject()));
                (side == "kit" ? kitFirst : rawFirst).push_back(fromJson(result.value("first").toObject()));
            }
        }
        const Sample kitCycle = median(kit);
        const Sample rawCycle = median(raw);
        qInfo("a fresh process's first cycle (for information): envelope seal+open %s; OpenSSL AES-256-CBC + Base64 "
              "%s",
            qPrintable(text(median(kitFirst))), qPrintable(text(median(rawFirst))));
        std::vector<double> kitCpu;
        std::vector<double> rawCpu;
        for (size_t run = 0; run < kit.size(); ++run) {
            kitCpu.push_back(kit[run].cpuMs);
            rawCpu.push_back(raw[run].cpuMs);
        }
        const std::vector<double> ratios = Bench::perRound(kitCpu, rawCpu);
        const Bench::Verdict verdict = Bench::medianAtMost(ratios, goalRatio);
        qInfo("each side in its own process, a cycle in the steady state (median cycle of %d after %d, median of "
              "%d processes): envelope seal+open %s; OpenSSL AES-256-CBC + Base64 %s; ratio %.2fx CPU (median of the "
              "pairs of processes'), %.2fx wall (goal at most %.1fx CPU): %s",
            timedCycles, settlingCycles, processes, qPrintable(text(kitCycle)), qPrintable(text(rawCycle)),
            Bench::medianOf(ratios), kitCycle.wallMs / rawCycle.wallMs, goalRatio, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the envelope costs more than twice OpenSSL and Base64 alone");
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype side = arguments.indexOf(QStringLiteral("--side"));
    if (side >= 0 && side + 1 < arguments.size())
        return runSide(arguments.at(side + 1));
    EnvelopeBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_envelope.moc"
