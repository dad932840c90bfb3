// Sealing and opening a 5 MB request body with the payload envelope, against OpenSSL's raw
// AES-256-CBC plus Base64 of the same bytes in the same run.
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/JsonSerialization.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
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

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

class EnvelopeBench : public QObject
{
    Q_OBJECT

    QVariantMap request;
    QByteArray json;
    QByteArray key;

private slots:
    void initTestCase()
    {
        secretKey = QStringLiteral("bench-secret-key");
        request = makeRequest();
        json = JsonSerialization::data(request).value_or(QByteArray());
        key = EncryptionHelper::derivedKeyText(secretKey).toLatin1();
        QVERIFY(json.size() > bodyBytes - 1000 && json.size() < bodyBytes + 1000);
        const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(request, secretKey);
        QVERIFY(envelope);
        QCOMPARE(EncryptionHelper::decrypt(envelope->value("e_data").toString()), std::optional<QVariantMap>(request));
        QCOMPARE(rawOpen(rawSeal(json, reinterpret_cast<const unsigned char *>(key.constData())),
                     reinterpret_cast<const unsigned char *>(key.constData())),
            json);
    }

    void sealAndOpen()
    {
        QBENCHMARK
        {
            const std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(request, secretKey);
            const std::optional<QVariantMap> opened = EncryptionHelper::decrypt(envelope->value("e_data").toString());
            QVERIFY(opened);
        }
    }

    void rawOpenSsl()
    {
        const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
        QBENCHMARK
        {
            const QByteArray opened = rawOpen(rawSeal(json, keyBytes), keyBytes);
            QCOMPARE(opened.size(), json.size());
        }
    }

    // Both in one run, alternating, each timed from its input to the release of its results,
    // so the ratio compares like with like.
    void ratio()
    {
        const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
        std::vector<double> seal, open, rawSealMs, rawOpenMs;
        for (int round = 0; round < 21; ++round) {
            QElapsedTimer timer;
            {
                timer.start();
                std::optional<QVariantMap> envelope = EncryptionHelper::encrypt(request, secretKey);
                seal.push_back(timer.nsecsElapsed() / 1e6);
                const QString eData = envelope->value("e_data").toString();
                envelope.reset();
                timer.restart();
                std::optional<QVariantMap> opened = EncryptionHelper::decrypt(eData);
                QVERIFY(opened);
                opened.reset();
                open.push_back(timer.nsecsElapsed() / 1e6);
            }
            {
                timer.restart();
                QByteArray encoded = rawSeal(json, keyBytes);
                rawSealMs.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                QByteArray plain = rawOpen(encoded, keyBytes);
                QCOMPARE(plain.size(), json.size());
                plain = QByteArray();
                encoded = QByteArray();
                rawOpenMs.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        const double kit = medianMs(seal) + medianMs(open);
        const double raw = medianMs(rawSealMs) + medianMs(rawOpenMs);
        qInfo("body %lld bytes", qlonglong(json.size()));
        qInfo("envelope: seal %.1f ms, open %.1f ms", medianMs(seal), medianMs(open));
        qInfo("OpenSSL AES-256-CBC + Base64: seal %.1f ms, open %.1f ms", medianMs(rawSealMs), medianMs(rawOpenMs));
        qInfo("ratio %.2fx (target at most 2x): %s", kit / raw, kit / raw <= 2.0 ? "within target" : "OVER TARGET");
    }
};

QTEST_GUILESS_MAIN(EnvelopeBench)
#include "bench_envelope.moc"
