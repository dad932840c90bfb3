#include "NimbraPro/platform/Crypto.h"

#include <QSet>
#include <QTest>

using namespace NimbraPro;

namespace {
const QByteArray nistKey = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray nistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = char(index * 7 + 3);
    return bytes;
}
} // namespace

class TestCrypto : public QObject
{
    Q_OBJECT

private slots:
    void sha256KnownAnswers_data();
    void sha256KnownAnswers();
    void aesKnownAnswer();
    void aesRoundTrip_data();
    void aesRoundTrip();
    void aesWithAPrefixInFront();
    void aesRefusesWrongSizes_data();
    void aesRefusesWrongSizes();
    void aesRefusesDamagedCiphertext_data();
    void aesRefusesDamagedCiphertext();
    void randomBytes();
    void randomBelowStaysInRange();
    void randomBelowIsUnbiased();
};

void TestCrypto::sha256KnownAnswers_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    // clang-format on
}

void TestCrypto::sha256KnownAnswers()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, hex);
    QCOMPARE(Crypto::sha256Hex(input), hex);
    QCOMPARE(Crypto::sha256(input), QByteArray::fromHex(hex.toLatin1()));
    QCOMPARE(Crypto::sha256(input).size(), Crypto::Sha256Size);
}

void TestCrypto::aesKnownAnswer()
{
    // Four blocks of the published AES-256-CBC example; the padding adds a fifth block.
    const QByteArray plaintext = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                     "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                     "30c81c46a35ce411e5fbc1191a0a52ef"
                                                     "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray expected = QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                                    "9cfc4e967edb808d679f777bc6702c7d"
                                                    "39f23369a9d9bacfa530e26304231461"
                                                    "b2eb05e2c39be9fcda6c19078c6a9d1b");
    const Crypto::Result sealed = Crypto::aes256CbcEncrypt(plaintext, nistKey, nistIv);
    QVERIFY2(sealed.ok(), qPrintable(sealed.errorText()));
    QCOMPARE(sealed.data.size(), 80);
    QCOMPARE(sealed.data.first(64), expected);

    const Crypto::Result opened = Crypto::aes256CbcDecrypt(sealed.data, nistKey, nistIv);
    QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
    QCOMPARE(opened.data, plaintext);
}

void TestCrypto::aesRoundTrip_data()
{
    // clang-format off
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("one short of a block") << 15;
    QTest::newRow("one block") << 16;
    QTest::newRow("one past a block") << 17;
    QTest::newRow("two blocks") << 32;
    QTest::newRow("large") << 100003;
    // clang-format on
}

void TestCrypto::aesRoundTrip()
{
    QFETCH(int, length);
    const QByteArray key = *Crypto::randomBytes(Crypto::Aes256KeySize);
    const QByteArray iv = *Crypto::randomBytes(Crypto::AesIvSize);
    const QByteArray plaintext = patternBytes(length);

    const Crypto::Result sealed = Crypto::aes256CbcEncrypt(plaintext, key, iv);
    QVERIFY2(sealed.ok(), qPrintable(sealed.errorText()));
    // PKCS#7 always pads, a whole block when the text fills its last block.
    QCOMPARE(sealed.data.size(), (length / 16 + 1) * 16);
    if (length >= 16) // shorter texts may turn up in random bytes by chance
        QVERIFY(!sealed.data.contains(plaintext));

    const Crypto::Result opened = Crypto::aes256CbcDecrypt(sealed.data, key, iv);
    QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
    QCOMPARE(opened.data, plaintext);

    // Enciphered where it is, with and without room for the padding: the same ciphertext.
    for (const qsizetype room : { 0, 16 }) {
        QByteArray buffer;
        buffer.reserve(length + room);
        buffer.append(plaintext);
        QCOMPARE(Crypto::aes256CbcEncryptInPlace(buffer, key, iv), Crypto::Error::None);
        QCOMPARE(buffer, sealed.data);
    }
}

void TestCrypto::aesWithAPrefixInFront()
{
    // The envelope's form: the IV in front of the ciphertext in one buffer, opened from there.
    const QByteArray plaintext = patternBytes(1000);
    const Crypto::Result sealed = Crypto::aes256CbcEncrypt(plaintext, nistKey, nistIv, nistIv);
    QVERIFY2(sealed.ok(), qPrintable(sealed.errorText()));
    QCOMPARE(sealed.data.first(16), nistIv);
    QCOMPARE(sealed.data.mid(16), Crypto::aes256CbcEncrypt(plaintext, nistKey, nistIv).data);

    const QByteArray kept = sealed.data; // shares the buffer: deciphering must not change it
    const Crypto::Result opened = Crypto::aes256CbcDecrypt(sealed.data, nistKey, nistIv, 16);
    QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
    QCOMPARE(opened.data, plaintext);
    QCOMPARE(kept, sealed.data);
    QCOMPARE(Crypto::aes256CbcDecrypt(QByteArray(sealed.data), nistKey, nistIv, 16).data, plaintext); // moved in

    // The same in one buffer: the bytes before the offset stay, those after it are enciphered
    // where they are.
    QByteArray inPlace = nistIv + plaintext;
    QCOMPARE(Crypto::aes256CbcEncryptInPlace(inPlace, nistKey, nistIv, 16), Crypto::Error::None);
    QCOMPARE(inPlace, sealed.data);
    QByteArray wrongKey = plaintext;
    QCOMPARE(Crypto::aes256CbcEncryptInPlace(wrongKey, nistKey.left(16), nistIv), Crypto::Error::InvalidKeySize);
    QCOMPARE(wrongKey, plaintext);

    // An offset that leaves no whole block, or lies outside the buffer, is refused.
    for (const qsizetype offset : { qsizetype(15), qsizetype(17), sealed.data.size(), qsizetype(-1) })
        QCOMPARE(Crypto::aes256CbcDecrypt(sealed.data, nistKey, nistIv, offset).error, Crypto::Error::DecryptionFailed);
}

void TestCrypto::aesRefusesWrongSizes_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<Crypto::Error>("error");
    QTest::newRow("short key") << QByteArray(31, 'k') << nistIv << Crypto::Error::InvalidKeySize;
    QTest::newRow("long key") << QByteArray(33, 'k') << nistIv << Crypto::Error::InvalidKeySize;
    QTest::newRow("AES-128 key") << QByteArray(16, 'k') << nistIv << Crypto::Error::InvalidKeySize;
    QTest::newRow("no key") << QByteArray() << nistIv << Crypto::Error::InvalidKeySize;
    QTest::newRow("short iv") << nistKey << QByteArray(15, 'i') << Crypto::Error::InvalidIvSize;
    QTest::newRow("no iv") << nistKey << QByteArray() << Crypto::Error::InvalidIvSize;
    // clang-format on
}

void TestCrypto::aesRefusesWrongSizes()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(Crypto::Error, error);
    const Crypto::Result sealed = Crypto::aes256CbcEncrypt("secret", key, iv);
    QCOMPARE(sealed.error, error);
    QVERIFY(sealed.data.isEmpty());
    QVERIFY(!sealed.errorText().isEmpty());
    QCOMPARE(Crypto::aes256CbcDecrypt(QByteArray(32, 'c'), key, iv).error, error);
}

void TestCrypto::aesRefusesDamagedCiphertext_data()
{
    // clang-format off
    // A 16-byte text gets a padding block of sixteen 0x10 bytes.
    const QByteArray sealed = Crypto::aes256CbcEncrypt(QByteArray(16, 'p'), nistKey, nistIv).data;
    QByteArray badPadding = sealed;
    // Flipping a bit of the first block flips the same bit of the last padding byte: 0x10 -> 0x30.
    badPadding[15] = char(badPadding.at(15) ^ 0x20);

    QTest::addColumn<QByteArray>("ciphertext");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("bad padding") << badPadding << nistKey;
    QTest::newRow("wrong key") << sealed << QByteArray(32, 'w');
    QTest::newRow("not whole blocks") << sealed.chopped(1) << nistKey;
    QTest::newRow("empty") << QByteArray() << nistKey;
    // clang-format on
}

void TestCrypto::aesRefusesDamagedCiphertext()
{
    QFETCH(QByteArray, ciphertext);
    QFETCH(QByteArray, key);
    const Crypto::Result opened = Crypto::aes256CbcDecrypt(ciphertext, key, nistIv);
    QCOMPARE(opened.error, Crypto::Error::DecryptionFailed);
    QVERIFY(opened.data.isEmpty());
}

void TestCrypto::randomBytes()
{
    for (int size : { 0, 1, 16, 1000 }) {
        const std::optional<QByteArray> bytes = Crypto::randomBytes(size);
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), size);
    }
    const QByteArray first = *Crypto::randomBytes(32);
    const QByteArray second = *Crypto::randomBytes(32);
    QVERIFY(first != second);
    QVERIFY(first != QByteArray(32, '\0'));
    QVERIFY(!Crypto::randomBytes(-1));
}

void TestCrypto::randomBelowStaysInRange()
{
    QVERIFY(!Crypto::randomBelow(0));
    QCOMPARE(*Crypto::randomBelow(1), quint64(0));

    // 36 symbols, as for reference characters: every one turns up, none outside.
    QSet<quint64> seen;
    for (int draw = 0; draw < 3600; ++draw) {
        const std::optional<quint64> value = Crypto::randomBelow(36);
        QVERIFY(value);
        QVERIFY(*value < 36);
        seen.insert(*value);
    }
    QCOMPARE(seen.size(), 36);

    const quint64 hugeBound = (quint64(1) << 63) + 1;
    for (int draw = 0; draw < 100; ++draw)
        QVERIFY(*Crypto::randomBelow(hugeBound) < hugeBound);
}

void TestCrypto::randomBelowIsUnbiased()
{
    // With a bound of 3 * 2^62, taking a 64-bit value modulo the bound would put half of
    // all results below 2^62; a uniform draw puts a third there.
    const quint64 bound = quint64(3) << 62;
    const quint64 firstThird = quint64(1) << 62;
    const int draws = 3000;
    int low = 0;
    for (int draw = 0; draw < draws; ++draw) {
        const quint64 value = *Crypto::randomBelow(bound);
        QVERIFY(value < bound);
        if (value < firstThird)
            ++low;
    }
    const double share = double(low) / draws;
    QVERIFY2(share > 0.28 && share < 0.39, qPrintable(QString::number(share)));
}

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
