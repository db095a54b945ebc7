/*
 * Checks the pieces of a printed document from the bottom up: PrintFormat, a packed integer of
 * width, font, spacing and flags; PrintBitmap, a dot image; the barcode names; DocumentBlock,
 * which joins a format with text, an image or a code; and TextPrinterDocument, a list of blocks.
 * Blocks and documents are written to a QVariantMap and read back, and documents may merge
 * neighbouring text blocks. The default width of PrintFormat is shared by the whole process, so it
 * is reset around the tests.
 */
#include <QtTest>

#include "print/bbcode/barcodenames.h"
#include "print/documentblock.h"
#include "print/printbitmap.h"
#include "print/printformat.h"
#include "print/textprinterdocument.h"

namespace {
// Sets the width explicitly, so the result does not depend on the process default at the time of
// the call.
PrintFormat makeFormat(int width, int font, int spacing, int flags)
{
    PrintFormat f;
    f.setWidth(width);
    f.setFont(font);
    f.setSpacing(spacing);
    f.setFlags(flags);
    return f;
}

DocumentBlock textBlock(const QStringList &lines, int flags = 0)
{
    return DocumentBlock(lines, makeFormat(60, 0, 0, flags));
}

// Gives the smallest image that still shows padding: one row of 8 dots, aligned to 32 bits, takes
// 4 bytes, and the first dot makes them 80 00 00 00.
DocumentBlock imageBlock()
{
    DocumentBlock b;
    b.setType(DocumentBlock::Image);
    PrintBitmap bmp(8, 1, 32);
    bmp.setPixel(0, 0, true, 32);
    b.setBitmap(bmp);
    return b;
}
} // namespace

Q_DECLARE_METATYPE(PrintFormat)
Q_DECLARE_METATYPE(DocumentBlock)

class TestPrintBlocks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row. A failed
    // check leaves the function early, so a test cannot be relied on to restore the width itself.
    // The _data functions run before init() and depend on the reset made by the previous
    // cleanup().
    void init() { PrintFormat::setDefaultWidth(60); }
    void cleanup() { PrintFormat::setDefaultWidth(60); }

    void formatDefaults();
    void formatWordTakesDefaultWidth();
    void formatFields();
    void formatFlags();
    void charsPerLine_data();
    void charsPerLine();
    void escPos_data();
    void escPos();

    void bitmapSize_data();
    void bitmapSize();
    void bitmapPixels();
    void bitmapMap();

    void barcodeNames();

    void blockDefaults();
    void blockCodes();
    void blockValidity();
    void merge_data();
    void merge();
    void blockMap_data();
    void blockMap();
    void blockMapReadBack();

    void documentAppendPrepend();
    void documentNormalize();
    void documentTextAndCase();
    void documentMapRoundTrip();
};

void TestPrintBlocks::formatDefaults()
{
    const PrintFormat f;
    QCOMPARE(f.value(), 0x3C);
    QCOMPARE(f.width(), 60);
    QCOMPARE(f.font(), 0);
    QCOMPARE(f.spacing(), 0);
    QCOMPARE(f.alignment(), 0);
    QCOMPARE(f.style(), 0);

    PrintFormat::setDefaultWidth(80);
    QCOMPARE(PrintFormat().value(), 80);
    QCOMPARE(f.value(), 0x3C); // existing words keep their width
}

void TestPrintBlocks::formatWordTakesDefaultWidth()
{
    // The low 13 bits hold the width, here 0xC8 = 200, and the constructor replaces them with the
    // default 60 = 0x3C. The bits 0x4000 are font 2, and the top byte 0x0C is centre plus bold.
    const PrintFormat f(0x0C0040C8);
    QCOMPARE(f.value(), 0x0C00403C);
    QCOMPARE(f.font(), 2);
    QVERIFY(f.isCenter());
    QVERIFY(f.isBold());

    PrintFormat::setDefaultWidth(80);
    QCOMPARE(PrintFormat(0x0C0040C8).value(), 0x0C004050);
    QCOMPARE(PrintFormat(0).value(), 80);
}

void TestPrintBlocks::formatFields()
{
    PrintFormat f;
    f.setSpacing(3);
    QCOMPARE(f.lineSpacing(), 3);
    // Spacing is a 5-bit field, so 9 is stored as it is and 33 becomes 1. lineSpacing() limits the
    // value to 5 on reading only.
    f.setSpacing(9);
    QCOMPARE(f.spacing(), 9);
    QCOMPARE(f.lineSpacing(), 5);
    f.setSpacing(33);
    QCOMPARE(f.spacing(), 1);

    // Fonts keep 2 bits, so 6 becomes 2. The width keeps 13 bits, so the extra 0x2000 is dropped
    // and does not spill into the font field.
    f.setFont(6);
    QCOMPARE(f.font(), 2);
    f.setWidth(0x2000 + 80);
    QCOMPARE(f.width(), 80);
    // Each setter leaves the other fields alone.
    QCOMPARE(f.value(), (1 << 15) | (2 << 13) | 80);
}

void TestPrintBlocks::formatFlags()
{
    PrintFormat f;
    f.setFont(3);
    f.setSpacing(2);
    f.setFlags(PrintFormat::AlignRight);
    // setFlags() replaces the earlier flags instead of adding to them, so the right alignment set
    // before is gone.
    f.setFlags(PrintFormat::AlignCenter);
    QVERIFY(f.isCenter());
    QVERIFY(!f.isRight());
    QCOMPARE(f.alignment(), 1);
    // The mask removes the flag byte. What is left shows that changing flags does not touch
    // spacing 2, font 3 or width 60.
    QCOMPARE(f.value() & 0x00FFFFFF, (2 << 15) | (3 << 13) | 60);

    f.setFlags(PrintFormat::AlignRight);
    QCOMPARE(f.alignment(), 2);
    // With both bits set, alignment() reports centre. The printer commands decide differently on
    // wide paper, see the escPos rows.
    f.setFlags(PrintFormat::AlignRight | PrintFormat::AlignCenter);
    QCOMPARE(f.alignment(), 1);

    f.setFlags(PrintFormat::Bold | PrintFormat::Italic | PrintFormat::Inverse);
    // Bold counts 1 and Inverse 4, which makes 5; with DoubleSize, which counts 8, the value below
    // is 9. Italic adds nothing to the style number, though isItalic() still sees it.
    QCOMPARE(f.style(), 5);
    QVERIFY(f.isItalic());
    f.setFlags(PrintFormat::AlignLeft | PrintFormat::DoubleSize | PrintFormat::Bold);
    QCOMPARE(f.style(), 9);
    QVERIFY(f.isLeft());
    QVERIFY(f.isDoubleSize());
    QVERIFY(!f.isInverse());

    QVERIFY(PrintFormat(0x09000000) == PrintFormat(0x09000000));
    QVERIFY(PrintFormat(0x09000000) != PrintFormat(0x0C000000));
}

void TestPrintBlocks::charsPerLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("font");
    QTest::addColumn<bool>("doubleSize");
    QTest::addColumn<int>("expected");

    // Paper counts as wide from 61 on. Fonts 0 and 1 are small, 2 and 3 large, and double size
    // halves the count, for example 34 / 2 = 17.
    QTest::newRow("wide small") << 61 << 0 << false << 64;
    QTest::newRow("wide large") << 61 << 2 << false << 48;
    QTest::newRow("wide small double") << 80 << 1 << true << 32;
    QTest::newRow("wide large double") << 80 << 3 << true << 24;
    QTest::newRow("narrow small") << 60 << 0 << false << 44;
    QTest::newRow("narrow large") << 60 << 2 << false << 34;
    QTest::newRow("narrow small double") << 48 << 1 << true << 22;
    QTest::newRow("narrow large double") << 60 << 2 << true << 17;
}

void TestPrintBlocks::charsPerLine()
{
    QFETCH(int, width);
    QFETCH(int, font);
    QFETCH(bool, doubleSize);
    QFETCH(int, expected);
    const PrintFormat f = makeFormat(width, font, 0, doubleSize ? int(PrintFormat::DoubleSize) : 0);
    QCOMPARE(f.charsPerLine(), expected);
}

void TestPrintBlocks::escPos_data()
{
    QTest::addColumn<PrintFormat>("format");
    QTest::addColumn<QByteArray>("expected");

    // The four commands are ESC ! for the font and style, GS B for inverse, ESC 3 for line spacing
    // and ESC a for alignment. The line spacing byte is 1 + 35 * spacing, so spacing 0 gives 01.
    QTest::newRow("default") << PrintFormat() << QByteArray::fromHex("1B2101 1D4200 1B3301 1B6100");
    // The style byte 38 is bold 08 plus double height 10 plus double width 20; bit 01, which
    // selects the small font, is clear. Spacing 3 gives 1 + 35 * 3 = 106 = 6A.
    QTest::newRow("wide centre bold inverse double large s3")
        << makeFormat(80, 2, 3,
                      PrintFormat::AlignCenter | PrintFormat::Bold | PrintFormat::Inverse
                          | PrintFormat::DoubleSize)
        << QByteArray::fromHex("1B2138 1D4201 1B336A 1B6101");
    // When both alignment bits are set, wide paper prints to the right (02), although alignment()
    // reports centre for the same flags.
    QTest::newRow("wide right and centre")
        << makeFormat(61, 0, 5, PrintFormat::AlignRight | PrintFormat::AlignCenter)
        << QByteArray::fromHex("1B2101 1D4200 1B33B0 1B6102");
    QTest::newRow("narrow right prints left")
        << makeFormat(60, 0, 1, PrintFormat::AlignRight | PrintFormat::Bold)
        << QByteArray::fromHex("1B2109 1D4200 1B3324 1B6100");
    // Spacing above 5 jumps to the largest byte FF instead of following the formula, which would
    // give 211. Italic leaves the commands unchanged.
    QTest::newRow("spacing over 5")
        << makeFormat(80, 1, 6, PrintFormat::AlignLeft | PrintFormat::Italic)
        << QByteArray::fromHex("1B2101 1D4200 1B33FF 1B6100");
}

void TestPrintBlocks::escPos()
{
    QFETCH(PrintFormat, format);
    QFETCH(QByteArray, expected);
    QCOMPARE(format.toEscPos().toHex(' '), expected.toHex(' '));
    // The first two commands, 6 bytes, are the style and the last two the layout. Joined in this
    // order they must equal toEscPos().
    QCOMPARE(format.toEscPosStyle(), expected.left(6));
    QCOMPARE(format.toEscPosLayout(), expected.mid(6));
}

void TestPrintBlocks::bitmapSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("size");

    // A row is padded to the alignment: 33 dots take 64 bits or 8 bytes at 32, so two rows need 16
    // bytes. At 8 they take 40 bits or 5 bytes, so 10 in all.
    QTest::newRow("A=32") << 33 << 2 << 32 << 16;
    QTest::newRow("A=8") << 33 << 2 << 8 << 10;
    QTest::newRow("A=0 as 8") << 33 << 2 << 0 << 10;
    QTest::newRow("A=-5 as 8") << 33 << 2 << -5 << 10;
    QTest::newRow("A=32 exact") << 64 << 3 << 32 << 24;
    // An alignment that is no multiple of 8 is rounded up, so that a row holds all its dots.
    QTest::newRow("A=4 as 8") << 33 << 2 << 4 << 10;
    QTest::newRow("A=12 as 16") << 33 << 2 << 12 << 12;
    QTest::newRow("no rows") << 33 << 0 << 32 << 0;
}

void TestPrintBlocks::bitmapSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, alignment);
    QFETCH(int, size);
    const PrintBitmap b(width, height, alignment);
    QCOMPARE(b.data(), QByteArray(size, '\0'));
    QCOMPARE(b.width(), width);
    QCOMPARE(b.height(), height);
    QVERIFY(b.fileName().isEmpty());
}

void TestPrintBlocks::bitmapPixels()
{
    PrintBitmap b(33, 2, 32);
    QVERIFY(b.isValid());
    // setPixel() returns the state of the dot after the call. A false result therefore means
    // either cleared, as for dot 7 below, or out of range.
    QCOMPARE(b.setPixel(0, 0, true, 32), true);
    QCOMPARE(b.setPixel(7, 0, true, 32), true);
    QCOMPARE(b.setPixel(9, 0, true, 32), true);
    QCOMPARE(b.setPixel(32, 1, true, 32), true);
    QCOMPARE(b.setPixel(31, 1, true, 32), true);
    // The leftmost dot is the highest bit of a byte. Dots 0 and 7 make 81, dot 9 makes 40, and in
    // the second row dot 31 ends byte 3 with 01 while dot 32 starts byte 4 with 80.
    QCOMPARE(b.data().toHex(' '),
             QByteArray::fromHex("8140000000000000 0000000180000000").toHex(' '));
    QVERIFY(b.pixel(9, 0, 32));
    QVERIFY(!b.pixel(8, 0, 32));
    QCOMPARE(b.setPixel(7, 0, false, 32), false);
    QVERIFY(!b.pixel(7, 0, 32));

    // Calls outside the image must leave the data untouched, so it is compared with this copy
    // afterwards.
    const QByteArray before = b.data();
    QCOMPARE(b.setPixel(33, 0, true, 32), false);
    QCOMPARE(b.setPixel(0, -1, true, 32), false);
    QCOMPARE(b.setPixel(0, 2, true, 32), false);
    QCOMPARE(b.setPixel(-1, 0, true, 32), false);
    QVERIFY(!b.pixel(33, 0, 32));
    QVERIFY(!b.pixel(0, -1, 32));
    QCOMPARE(b.data(), before);

    QCOMPARE(b.row(1, 32).toHex(), QByteArray("0000000180000000"));
    QCOMPARE(b.row(0, 32).size(), 8);
    QVERIFY(b.row(2, 32).isEmpty());
    QVERIFY(b.row(-1, 32).isEmpty());

    // Data that ends early: dots beyond it are never set, rows come out short.
    PrintBitmap shortData;
    shortData.setWidth(33);
    shortData.setHeight(2);
    // At alignment 32 the second row starts at byte 8, so these 9 bytes hold one byte of it. Dot 7
    // is its last bit; dot 8 would need byte 9, and setting it does not extend the data.
    shortData.setData(QByteArray::fromHex("ff00000000000000ff"));
    QVERIFY(shortData.isValid()); // 33 * 2 / 8 = 8 <= 9
    QCOMPARE(shortData.row(1, 32), QByteArray::fromHex("ff"));
    QVERIFY(shortData.pixel(7, 1, 32));
    QCOMPARE(shortData.setPixel(8, 1, true, 32), false);
    QCOMPARE(shortData.data().size(), 9);
    shortData.setData(QByteArray(7, '\0'));
    QVERIFY(!shortData.isValid());

    QVERIFY(!PrintBitmap().isValid());
    QVERIFY(!PrintBitmap(0, 5, 32).isValid());
}

void TestPrintBlocks::bitmapMap()
{
    PrintBitmap b(16, 1, 8);
    b.setData(QByteArray::fromHex("a5ff"));
    b.setFileName(QStringLiteral(" logo.png"));
    const QVariantMap map = b.toMap();
    QCOMPARE(map, (QVariantMap{{"w", 16}, {"h", 1}, {"data", "pf8="}, {"fn", " logo.png"}}));
    QCOMPARE(PrintBitmap(map), b);

    // A file name of blanks only is left out of the map, while a name with a leading blank is kept
    // unchanged, as above.
    b.setFileName(QStringLiteral("  "));
    QVERIFY(!b.toMap().contains("fn"));

    PrintBitmap named;
    named.setFileName(QStringLiteral("old"));
    named.setData("x");
    // parseMap() replaces the whole bitmap. Keys that are absent reset their fields, so nothing of
    // the old name or data remains.
    named.parseMap(QVariantMap{{"w", 3}});
    QCOMPARE(named.width(), 3);
    QCOMPARE(named.height(), 0);
    QVERIFY(named.data().isEmpty());
    QVERIFY(named.fileName().isEmpty());

    QVERIFY(PrintBitmap(map) != PrintBitmap());
}

void TestPrintBlocks::barcodeNames()
{
    // The position in this list is the barcode type number, which block maps store under "bt".
    // Inserting a name in the middle would change the meaning of stored maps.
    const QStringList names{"AZTEC",      "CODABAR",        "CODE39", "CODE93",      "CODE128",
                            "DATAMATRIX", "EAN8",           "EAN13",  "ITF",         "MAXICODE",
                            "PDF417",     "QRCODE",         "RSS14",  "RSSEXPANDED", "UPCA",
                            "UPCE",       "UPCEANEXTENSION"};
    QCOMPARE(BarcodeNames::formatNames().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // The fallback -100 can be neither an index nor the -1 for an unknown name, so a missing
        // entry cannot pass.
        QCOMPARE(BarcodeNames::formatNames().value(names.at(i), -100), i);
        QCOMPARE(BarcodeNames::nameOf(i), names.at(i));
    }
    // Outer blanks and letter case are ignored, but a blank inside the name makes it unknown.
    QCOMPARE(BarcodeNames::typeOf(QStringLiteral(" ean13 ")), 7);
    QCOMPARE(BarcodeNames::typeOf(QStringLiteral("Code128")), int(BarcodeNames::Code128));
    QCOMPARE(BarcodeNames::typeOf(QStringLiteral("EAN 13")), -1);
    QCOMPARE(BarcodeNames::typeOf(QString()), -1);
    QVERIFY(BarcodeNames::nameOf(-1).isEmpty());
    QVERIFY(BarcodeNames::nameOf(17).isEmpty());
}

void TestPrintBlocks::blockDefaults()
{
    const DocumentBlock d;
    QCOMPARE(d.type(), 0);
    QCOMPARE(d.barcodeType(), -1);
    QVERIFY(!d.hasLines());
    QCOMPARE(d.bitmap(), PrintBitmap());
    QCOMPARE(d.format(), PrintFormat());

    const DocumentBlock e = DocumentBlock::emptyLine();
    // An empty line is one empty string, not an empty list. Only the former has lines and counts
    // as valid text.
    QCOMPARE(e.lines(), QStringList{QString()});
    QVERIFY(e.isValidText());
    QCOMPARE(e.format().value(), 60);

    const PrintFormat bold(PrintFormat::Bold);
    QCOMPARE(DocumentBlock(bold).format(), bold);
    QVERIFY(!DocumentBlock(bold).hasLines());
    QCOMPARE(DocumentBlock(QStringLiteral("x"), bold), DocumentBlock(QStringList{"x"}, bold));
    QVERIFY(DocumentBlock(QStringLiteral("x"), bold)
            != DocumentBlock(QStringLiteral("x"), PrintFormat()));
}

void TestPrintBlocks::blockCodes()
{
    DocumentBlock b;
    // Setting the data turns the block into a barcode and stores the bytes as one base64 line. The
    // type stays -1, and the block is not valid until a type is set.
    b.setBarcodeData(QByteArray("4601234567893"));
    QCOMPARE(b.type(), 2);
    QCOMPARE(b.barcodeType(), -1);
    QCOMPARE(b.lines(), QStringList{"NDYwMTIzNDU2Nzg5Mw=="});
    QVERIFY(!b.isValidBarcode());
    b.setBarcodeType(7);
    QVERIFY(b.isValidBarcode());
    QCOMPARE(b.barcodeData(), QByteArray("4601234567893"));

    DocumentBlock c(QStringLiteral("text"), PrintFormat());
    // Setting a barcode type also turns a text block into a barcode, and going back to -1 does not
    // undo that.
    c.setBarcodeType(4);
    QCOMPARE(c.type(), 2);
    c.setBarcodeType(-1);
    QCOMPARE(c.type(), 2);
    // The explicit length keeps the zero byte, which would otherwise end the string. Both data
    // getters decode the same stored line.
    c.setBarcodeData(QByteArray("\x00\xff", 2), 11);
    QCOMPARE(c.barcodeType(), 11);
    QCOMPARE(c.qrCodeData(), QByteArray("\x00\xff", 2));

    DocumentBlock q;
    // Empty data still gives one line, an empty one, and that is enough for a valid QR block.
    q.setQrCodeData(QByteArray());
    QCOMPARE(q.type(), 3);
    QCOMPARE(q.lines(), QStringList{QString()});
    QVERIFY(q.isValidQrCode());
    QVERIFY(q.qrCodeData().isEmpty());
    QVERIFY(DocumentBlock().barcodeData().isEmpty());
}

void TestPrintBlocks::blockValidity()
{
    DocumentBlock barcode;
    barcode.setBarcodeData("1", 4);
    QVERIFY(!barcode.isTextOrImage());
    // The base64 line of a code does not count as text, so the length is 0.
    QCOMPARE(barcode.textLength(), 0);

    QVERIFY(imageBlock().isValidImage());
    QVERIFY(imageBlock().isTextOrImage());
    DocumentBlock emptyImage;
    emptyImage.setType(DocumentBlock::Image);
    QVERIFY(!emptyImage.isValidImage());
    QVERIFY(!DocumentBlock().isValidText());
    QVERIFY(!DocumentBlock().isTextOrImage());
    QCOMPARE(textBlock({"0123456789", "abc"}).textLength(), 13);

    DocumentBlock lower = textBlock({"Итог", "abc"});
    lower.toUpper();
    QCOMPARE(lower.lines(), (QStringList{"ИТОГ", "ABC"}));
    lower.toLower();
    QCOMPARE(lower.lines(), (QStringList{"итог", "abc"}));
}

void TestPrintBlocks::merge_data()
{
    QTest::addColumn<DocumentBlock>("a");
    QTest::addColumn<DocumentBlock>("b");
    QTest::addColumn<bool>("merged");

    QTest::newRow("equal text") << textBlock({"1"}, PrintFormat::Bold)
                                << textBlock({"2", "3"}, PrintFormat::Bold) << true;
    QTest::newRow("other flags") << textBlock({"1"}, PrintFormat::Bold) << textBlock({"2"})
                                 << false;
    // This block differs from its partner in the width alone, which is enough to prevent merging.
    DocumentBlock wide = textBlock({"2"});
    PrintFormat f = wide.format();
    f.setWidth(61);
    wide.setFormat(f);
    QTest::newRow("other width") << textBlock({"1"}) << wide << false;
    QTest::newRow("a has no lines") << textBlock({}) << textBlock({"2"}) << false;
    QTest::newRow("b has no lines") << textBlock({"1"}) << textBlock({}) << false;
    QTest::newRow("image") << textBlock({"1"}) << imageBlock() << false;
    // The format is the same as that of the text block, so only the type keeps the two apart, in
    // either order.
    DocumentBlock qr = textBlock({"MQ=="});
    qr.setType(DocumentBlock::QrCode);
    QTest::newRow("qr after text") << textBlock({"1"}) << qr << false;
    QTest::newRow("text after qr") << qr << textBlock({"1"}) << false;
}

void TestPrintBlocks::merge()
{
    QFETCH(DocumentBlock, a);
    QFETCH(DocumentBlock, b);
    QFETCH(bool, merged);
    const DocumentBlock before = a;
    QCOMPARE(a.merge(b), merged);
    if (merged)
        QCOMPARE(a.lines(), before.lines() + b.lines());
    else
        QCOMPARE(a, before);
}

void TestPrintBlocks::blockMap_data()
{
    QTest::addColumn<DocumentBlock>("block");
    QTest::addColumn<QVariantMap>("map");

    // Lines are joined with line feeds, so "x" and an empty line become "x\n". The format is
    // written as decimal text: centre and bold, 0x0C000000, plus width 60 is 201326652.
    QTest::newRow("text") << textBlock({"x", ""}, PrintFormat::AlignCenter | PrintFormat::Bold)
                          << QVariantMap{{"type", 0}, {"format", "201326652"}, {"txt", "x\n"}};
    QTest::newRow("text without lines")
        << textBlock({}) << QVariantMap{{"type", 0}, {"format", "60"}};
    DocumentBlock barcode;
    barcode.setBarcodeData("123", 7);
    QTest::newRow("barcode") << barcode
                             << QVariantMap{
                                    {"type", 2}, {"format", "60"}, {"bar", "MTIz"}, {"bt", 7}};
    // Without a barcode type the block is not valid, so its map has neither the data nor the type.
    // The invalid image below likewise loses its "img" entry.
    DocumentBlock untyped;
    untyped.setBarcodeData("123");
    QTest::newRow("barcode without type") << untyped << QVariantMap{{"type", 2}, {"format", "60"}};
    DocumentBlock qr(PrintFormat(PrintFormat::AlignCenter));
    qr.setQrCodeData("t=1");
    QTest::newRow("qr") << qr << QVariantMap{{"type", 3}, {"format", "67108924"}, {"qr", "dD0x"}};
    QTest::newRow("image") << imageBlock()
                           << QVariantMap{
                                  {"type", 1},
                                  {"format", "60"},
                                  {"img", QVariantMap{{"w", 8}, {"h", 1}, {"data", "gAAAAA=="}}}};
    DocumentBlock emptyImage;
    emptyImage.setType(DocumentBlock::Image);
    QTest::newRow("invalid image") << emptyImage << QVariantMap{{"type", 1}, {"format", "60"}};
    DocumentBlock signedWord(QStringLiteral("x"),
                             PrintFormat(PrintFormat::DoubleSize | PrintFormat::Inverse));
    QTest::newRow("high flags") << signedWord
                                << QVariantMap{{"type", 0}, {"format", "1610612796"}, {"txt", "x"}};
}

void TestPrintBlocks::blockMap()
{
    QFETCH(DocumentBlock, block);
    QFETCH(QVariantMap, map);
    QCOMPARE(block.toMap(), map);
}

void TestPrintBlocks::blockMapReadBack()
{
    // Every valid block comes back as it was.
    DocumentBlock barcode;
    barcode.setBarcodeData("123", 7);
    for (const DocumentBlock &b : {textBlock({"x", ""}, PrintFormat::Bold), barcode, imageBlock()})
        QCOMPARE(DocumentBlock(b.toMap()), b);

    const DocumentBlock text(QVariantMap{{"type", 0}, {"format", "60"}, {"txt", "x\n"}});
    QCOMPARE(text.lines(), (QStringList{"x", ""}));
    // A missing text is read as one empty line. A text block without lines therefore does not come
    // back as it was.
    QCOMPARE(DocumentBlock(QVariantMap{{"type", 0}}).lines(), QStringList{QString()});

    DocumentBlock untyped;
    untyped.setBarcodeData("123");
    const DocumentBlock back(untyped.toMap());
    QCOMPARE(back.type(), 2);
    // A missing "bt" is read as 0, not as the -1 of a new block, and 0 is the number of the first
    // barcode name.
    QCOMPARE(back.barcodeType(), 0);
    QCOMPARE(back.lines(), QStringList{QString()});
    QCOMPARE(DocumentBlock(QVariantMap{{"type", 2}, {"bar", "MTIz"}}).barcodeType(), 0);

    // The stored width is replaced by the process default.
    const DocumentBlock wide(
        QVariantMap{{"type", 0}, {"format", QString::number(0x08000050)}, {"txt", "w"}});
    QCOMPARE(wide.format().value(), 0x0800003C);
    PrintFormat::setDefaultWidth(72);
    QCOMPARE(DocumentBlock(QVariantMap{{"type", 0}, {"format", "60"}}).format().width(), 72);
    PrintFormat::setDefaultWidth(60);

    const DocumentBlock other(QVariantMap{{"type", 9}, {"txt", "lost"}});
    // An unknown type number is kept, but the text stored with it is not read.
    QCOMPARE(other.type(), 9);
    QVERIFY(!other.hasLines());

    DocumentBlock reused = textBlock({"a"});
    reused.setBarcodeType(5);
    // Reading into a used block clears the old barcode type as well as the old lines.
    reused.parseMap(QVariantMap{{"type", 3}, {"qr", "MQ=="}});
    QCOMPARE(reused.barcodeType(), -1);
    QCOMPARE(reused.qrCodeData(), QByteArray("1"));
}

void TestPrintBlocks::documentAppendPrepend()
{
    TextPrinterDocument doc;
    doc.append(textBlock({"1"}));
    QCOMPARE(doc.size(), 1);
    doc.append(textBlock({"2"}));
    QCOMPARE(doc.size(), 1);
    QCOMPARE(doc.blocks().first().lines(), (QStringList{"1", "2"}));

    // A block without lines is stored as a block of its own. It does not merge with either
    // neighbour, so it also separates texts that would otherwise be joined.
    doc.append(textBlock({}));
    doc.append(textBlock({"3"}));
    QCOMPARE(doc.size(), 3); // no merge across a block without lines

    doc.append(textBlock({"4"}, PrintFormat::Bold));
    QCOMPARE(doc.size(), 4);

    TextPrinterDocument front;
    front.append(textBlock({"b"}));
    // Merging at the front must keep the reading order: the new line goes before the existing
    // ones.
    front.prepend(textBlock({"a"}));
    QCOMPARE(front.size(), 1);
    QCOMPARE(front.blocks().first().lines(), (QStringList{"a", "b"}));
    // The image now stands first, so the next text has no text block to merge with and becomes a
    // third block.
    front.prepend(imageBlock());
    front.prepend(textBlock({"z"}));
    QCOMPARE(front.size(), 3);
    QCOMPARE(front.blocks().first().lines(), QStringList{"z"});
    QCOMPARE(front.blocks().at(1), imageBlock());

    TextPrinterDocument emptyFront;
    emptyFront.prepend(textBlock({}));
    QCOMPARE(emptyFront.size(), 1);
}

void TestPrintBlocks::documentNormalize()
{
    const DocumentBlocks blocks{textBlock({"1"}), textBlock({"2"}), imageBlock(), textBlock({"3"})};
    const DocumentBlocks expected{textBlock({"1", "2"}), imageBlock(), textBlock({"3"})};
    // Only the constructor merges neighbours at once. Assignment and setBlocks() keep the list as
    // given until normalize() is called.
    const TextPrinterDocument merged(blocks);
    QCOMPARE(merged.blocks(), expected);

    TextPrinterDocument assigned;
    assigned = blocks;
    QCOMPARE(assigned.blocks(), blocks);
    assigned.normalize();
    QCOMPARE(assigned, merged);

    TextPrinterDocument set;
    set.setBlocks(blocks);
    QVERIFY(set != merged);

    // Copies share the list until one of them changes it.
    TextPrinterDocument copy = merged;
    copy.append(textBlock({"4"}));
    QCOMPARE(merged.blocks(), expected);
    QCOMPARE(copy.blocks().last().lines(), (QStringList{"3", "4"}));

    TextPrinterDocument swapped;
    swapped.swap(copy);
    QVERIFY(copy.isEmpty());
    QCOMPARE(swapped.size(), 3);

    DocumentBlocks more;
    more << textBlock({"1"}) << textBlock({"2"});
    more.append(DocumentBlocks{textBlock({"3"})});
    QCOMPARE(more.size(), 3); // the list itself merges nothing
}

void TestPrintBlocks::documentTextAndCase()
{
    DocumentBlock barcode;
    barcode.setBarcodeData("abc", 4);
    DocumentBlock qr;
    qr.setQrCodeData("abc");
    // The code blocks between the texts must add nothing to the length or the text lines, and the
    // last block has no lines at all.
    TextPrinterDocument doc(DocumentBlocks{textBlock({"0123456789", "abc"}), barcode, qr,
                                           textBlock({"Xy"}, PrintFormat::Bold), textBlock({})});
    QCOMPARE(doc.estimatedLength(), 18); // (13 + 2) * 1.2
    QCOMPARE(doc.textLines(), (QStringList{"0123456789", "abc", "Xy"}));

    // Case changes must skip barcode and QR blocks, because their base64 lines are case sensitive
    // and would decode to other bytes.
    doc.toUpper();
    QCOMPARE(doc.textLines(), (QStringList{"0123456789", "ABC", "XY"}));
    QCOMPARE(doc.blocks().at(1).lines(), barcode.lines());
    QCOMPARE(doc.blocks().at(2).lines(), qr.lines());
    doc.toLower();
    QCOMPARE(doc.textLines(), (QStringList{"0123456789", "abc", "xy"}));
    QCOMPARE(doc.blocks().at(1).barcodeData(), QByteArray("abc"));

    // The factor 1.2 gives 13 * 1.2 = 15.6, which is cut to 15, not rounded.
    QCOMPARE(
        TextPrinterDocument(DocumentBlocks{textBlock({"0123456789", "abc"})}).estimatedLength(),
        15);
    QCOMPARE(TextPrinterDocument().estimatedLength(), 0);
}

void TestPrintBlocks::documentMapRoundTrip()
{
    DocumentBlock barcode;
    barcode.setBarcodeData("4601234567893", 7);
    DocumentBlock qr(PrintFormat(PrintFormat::AlignCenter));
    qr.setQrCodeData("t=20240101T1200&s=100.00");
    // The last two blocks could be merged. They are assigned rather than passed to the
    // constructor, so that all six reach the map and a merge while reading would show.
    const DocumentBlocks blocks{
        textBlock({"Кассовый чек", ""}, PrintFormat::AlignCenter | PrintFormat::Bold),
        imageBlock(),
        barcode,
        qr,
        textBlock({"1"}),
        textBlock({"1"})};
    TextPrinterDocument doc;
    doc = blocks;

    const QVariantMap map = doc.toMap();
    QCOMPARE(map.keys(), QStringList{"blocks"});
    QCOMPARE(map.value("blocks").toList().size(), 6);
    QCOMPARE(map, blocks.toMap());

    TextPrinterDocument back;
    // The old block shows that parseMap() replaces the contents instead of adding to them; an
    // empty map then leaves an empty document.
    back.append(textBlock({"old"}));
    back.parseMap(map);
    QCOMPARE(back, doc); // read as stored, no merging

    back.parseMap(QVariantMap());
    QVERIFY(back.isEmpty());
}

// Runs the tests with a core application and no GUI. The .moc include after it supplies the
// meta-object code for the class defined above.
QTEST_GUILESS_MAIN(TestPrintBlocks)
#include "tst_printblocks.moc"
