/*
 * Checks the conversion between hex text and QColor with three tables: reading, writing and
 * validity. Reading is lenient: colorFromHex() returns a valid colour for all the texts listed,
 * opaque black where nothing usable is found. isHexColorText() and validHexColor() are the strict
 * side and reject texts that colorFromHex() would still turn into a colour. The functions are
 * called directly, so no set-up between rows is needed.
 */
#include "NimbraPro/core/ColorHex.h"

#include <QtTest>

using namespace NimbraPro;

class ColorHexTest : public QObject
{
    Q_OBJECT

private slots:
    void fromHex_data();
    void fromHex();
    void toHex_data();
    void toHex();
    void validity_data();
    void validity();
};

// After trimming, the number of characters picks the layout: three, six or eight digits, the last
// with alpha first. Other lengths give opaque black.
void ColorHexTest::fromHex_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("alpha");

    QTest::newRow("six digits with sign") << "#539FF9" << 83 << 159 << 249 << 255;
    QTest::newRow("six digits without sign") << "539FF9" << 83 << 159 << 249 << 255;
    QTest::newRow("surrounding blanks") << "  #539FF9  " << 83 << 159 << 249 << 255;
    QTest::newRow("lower-case digits") << "#ef5350" << 239 << 83 << 80 << 255;
    QTest::newRow("three digits white") << "#FFF" << 255 << 255 << 255 << 255;
    // Each digit is doubled: F, 8, 0 become FF, 88, 00, which is 255, 136, 0.
    QTest::newRow("three digits") << "#F80" << 255 << 136 << 0 << 255;
    // The first pair is alpha: 80 is 128, and FF0000 is the red that follows.
    QTest::newRow("eight digits alpha first") << "#80FF0000" << 255 << 0 << 0 << 128;
    QTest::newRow("eight digits transparent") << "#00FFFFFF" << 255 << 255 << 255 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0 << 255;
    QTest::newRow("lone sign") << "#" << 0 << 0 << 0 << 255;
    QTest::newRow("five digits") << "#12345" << 0 << 0 << 0 << 255;
    QTest::newRow("seven digits") << "#1234567" << 0 << 0 << 0 << 255;
    QTest::newRow("nine digits") << "#123456789" << 0 << 0 << 0 << 255;
    // Six characters choose the six-digit layout, but reading stops at G with the value 0x12.
    // Taken as 0x000012, that leaves red and green at 0 and blue at 18.
    QTest::newRow("stops at non-hex, six-character layout") << "12G456" << 0 << 0 << 18 << 255;
    // "0x" counts towards the length, so the eight-digit layout applies. The value is 0x00539FF9,
    // whose top byte makes alpha 0.
    QTest::newRow("0x prefix counts eight characters") << "0x539FF9" << 83 << 159 << 249 << 0;
    // With the blank the text has seven characters, a length without a layout, hence opaque black.
    QTest::newRow("inner blank stays, reads up to it") << "#53 9FF9" << 0 << 0 << 0 << 255;
    QTest::newRow("trailing punctuation trimmed") << "#539FF9;" << 83 << 159 << 249 << 255;
    // Six characters, but the first is no hex digit, so the value is 0.
    QTest::newRow("letters only") << "orange" << 0 << 0 << 0 << 255;
    // clang-format on
}

void ColorHexTest::fromHex()
{
    QFETCH(QString, text);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, alpha);
    const QColor color = colorFromHex(text);
    // Holds for unusable texts too: the result is black, not an invalid QColor.
    QVERIFY(color.isValid());
    QCOMPARE(color.red(), red);
    QCOMPARE(color.green(), green);
    QCOMPARE(color.blue(), blue);
    QCOMPARE(color.alpha(), alpha);
}

void ColorHexTest::toHex_data()
{
    // clang-format off
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("hex");

    QTest::newRow("lower-case input") << colorFromHex(QStringLiteral("#ef5350")) << "#EF5350";
    // Alpha is lost in writing, so reading the text back gives an opaque colour.
    QTest::newRow("alpha not written") << colorFromHex(QStringLiteral("#80FF0000")) << "#FF0000";
    QTest::newRow("white") << colorFromHex(QStringLiteral("#FFFFFF")) << "#FFFFFF";
    QTest::newRow("leading zeros") << QColor(1, 2, 3) << "#010203";
    // 0.5 of 255 is 127.5, cut to 127, which is 7F; rounding would give 80.
    QTest::newRow("grey 0.5 truncates") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "#7F7F7F";
    QTest::newRow("hsv colour") << QColor::fromHsv(0, 255, 255) << "#FF0000";
    // clang-format on
}

void ColorHexTest::toHex()
{
    QFETCH(QColor, color);
    QFETCH(QString, hex);
    QCOMPARE(toHexString(color), std::optional<QString>(hex));
}

// "12G456", "0x539FF9" and "orange" are rejected here although colorFromHex() reads them, so
// callers can fall back to a default.
void ColorHexTest::validity_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("six") << "#539FF9" << true;
    QTest::newRow("three") << "FFF" << true;
    QTest::newRow("eight") << "#80FF0000" << true;
    QTest::newRow("blanks") << " #abc " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("non-hex inside") << "12G456" << false;
    QTest::newRow("0x prefix") << "0x539FF9" << false;
    QTest::newRow("word") << "orange" << false;
    QTest::newRow("five") << "#12345" << false;
    // clang-format on
}

void ColorHexTest::validity()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isHexColorText(text), valid);
    // Both checks must agree, or a text could pass as valid and still give no colour.
    QCOMPARE(validHexColor(text).has_value(), valid);
    if (valid)
        QCOMPARE(*validHexColor(text), colorFromHex(text));
    // Does not depend on the row: an invalid QColor has no hex text.
    QCOMPARE(toHexString(QColor()), std::nullopt);
}

// QColor is a plain value, so no GUI application is needed.
QTEST_GUILESS_MAIN(ColorHexTest)
#include "tst_colorhex.moc"
