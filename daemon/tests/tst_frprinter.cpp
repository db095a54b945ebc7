/*
 * Checks the printing calls of the wrapper against a register emulator: how long text is split,
 * how text, images and codes are laid out in the request, and what happens after a failure. Tests
 * look at two records the emulator keeps: the journal of raw requests shows the bytes sent, and
 * printJournal shows what the emulator understood from them. The fixture is started in dir_ before
 * every test and stopped after it, so both records begin anew.
 */
#include <QtTest>

#include "fr/frwrapper.h"
#include "print/printbitmap.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"

using Entry = RegisterEmulator::JournalEntry;
using Fixture = FrFixture;
using testsupport::hex;

namespace {

// Lines of the given length, each followed by a line feed, up to count characters in all.
QString lines(int lineLength, int count)
{
    QString text;
    // Counting from one, every (lineLength + 1)th character is the feed: with length 99 these are
    // characters 100, 200 and so on. The text may therefore end in a feed.
    while (text.size() < count)
        text += (text.size() + 1) % (lineLength + 1) == 0 ? QLatin1Char('\n') : QLatin1Char('x');
    return text;
}

} // namespace

// The temporary directory serves the whole run, while the fixture is started anew in it for each
// test or data row.
class TestFrPrinter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void printLines_data();
    void printLines();
    void printLinesStopsAtFailure();
    void decodedText();
    void images();
    void codes();
    void cutAndRaw();

private:
    QTemporaryDir dir_;
    FrFixture fx_;
};

void TestFrPrinter::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
}

void TestFrPrinter::init()
{
    // start() returns an error text, empty on success, which QVERIFY2 prints if the check fails.
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestFrPrinter::cleanup()
{
    fx_.stop();
}

void TestFrPrinter::printLines_data()
{
    QTest::addColumn<QString>("text");
    // Text length of each expected command, without its four leading bytes.
    QTest::addColumn<QList<int>>("sizes");
    // An empty text still sends one command.
    QTest::newRow("empty") << QString() << QList<int>{0};
    QTest::newRow("1999") << QString(1999, QLatin1Char('a')) << QList<int>{1999};
    QString feedAt1500(2000, QLatin1Char('a'));
    feedAt1500[1500] = QLatin1Char('\n');
    // At 2000 characters the text is split at the feed, which itself is not sent: 1500 + 1 + 499 =
    // 2000.
    QTest::newRow("2000 with a feed at 1500") << feedAt1500 << QList<int>{1500, 499};
    // The feeds at indexes 1999 and 3999 are dropped at the splits. The remaining 500 characters
    // are sent whole, including their closing feed.
    QTest::newRow("4500 in lines of 99") << lines(99, 4500) << QList<int>{1999, 1999, 500};
    // Without a feed there is no place to split, so the text goes out in one piece.
    QTest::newRow("3000 without a feed") << QString(3000, QLatin1Char('a')) << QList<int>{3000};
    // After the first split 2000 characters remain, enough to split again. The feed closing the
    // text is dropped, and no empty command follows.
    QTest::newRow("two lines of 1999") << lines(1999, 4000) << QList<int>{1999, 1999};
}

void TestFrPrinter::printLines()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    QCOMPARE(fx_.fr->printLines(3, 1, 2, 9, text), fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0x1C3);
    QCOMPARE(sent.size(), sizes.size());
    int offset = 0;
    for (int i = 0; i < sent.size(); ++i) {
        // The four numeric arguments are repeated as single bytes before every piece.
        QCOMPARE(sent.at(i).left(4), hex("03 01 02 09"));
        QCOMPARE(sent.at(i).size() - 4, sizes.at(i));
        QCOMPARE(QString::fromLatin1(sent.at(i).mid(4)), text.mid(offset, sizes.at(i)));
        // The extra one steps over the feed dropped between two pieces.
        offset += sizes.at(i) + 1;
    }
}

void TestFrPrinter::printLinesStopsAtFailure()
{
    RegisterEmulator::Scripted failed;
    failed.result = 0x128;
    fx_.emu->setScripted(0x1C3, failed);
    // This text would take three commands; the failure of the first must keep the other two from
    // being sent.
    QCOMPARE(fx_.fr->printLines(0, 0, 0, 0, lines(99, 4500)), fs::RepCode(0x128));
    QCOMPARE(fx_.requests(0x1C3).size(), 1);
}

void TestFrPrinter::decodedText()
{
    const QString text = QStringLiteral("Итого: 150,25 руб.\nСпасибо!");
    QCOMPARE(fx_.fr->printLines(0, 0, 0, 0, text), fs::RepCode(0));
    // After the four leading bytes the text is in code page 866, one byte per letter: 88 e2 ae a3
    // ae is "Итого".
    QCOMPARE(fx_.requests(0x1C3).first().mid(4, 5), hex("88 e2 ae a3 ae"));
    QCOMPARE(fx_.emu->device().printJournal, QStringList{QStringLiteral("text:") + text});
}

void TestFrPrinter::images()
{
    PrintBitmap bitmap(12, 2, 1);
    // Twelve dots take two bytes a row, so two rows need four bytes.
    bitmap.setData(hex("ff f0 81 10"));
    QCOMPARE(fx_.fr->printImage(2, false, bitmap), fs::RepCode(0));
    QCOMPARE(fx_.fr->printImage(1, true, bitmap), fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0x1C6);
    // Width and height come first as 16-bit numbers, low byte first, then one byte joining the
    // other two arguments: 2 with false gives 02, 1 with true gives 11, the flag adding 0x10.
    QCOMPARE(sent.at(0), hex("0c 00 02 00 02 ff f0 81 10"));
    QCOMPARE(sent.at(1), hex("0c 00 02 00 11 ff f0 81 10"));
    QCOMPARE(fx_.emu->device().printJournal.first(), QStringLiteral("image:12x2"));
}

void TestFrPrinter::codes()
{
    const QString text = QStringLiteral("t=20260301T2213&s=150.25&ф");
    QCOMPARE(fx_.fr->printQrCode(1, false, text), fs::RepCode(0));
    QCOMPARE(fx_.fr->printBarcode(8, 0, false, QStringLiteral("4601234567893")), fs::RepCode(0));
    const QList<Entry> journal = fx_.emu->journal();
    // Unlike printed lines, this text is sent as UTF-8, which the last, Cyrillic letter makes
    // visible.
    QCOMPARE(Fixture::requests(journal, 0x1C8).first(), hex("01") + text.toUtf8());
    QCOMPARE(Fixture::requests(journal, 0x1C7).first(), hex("08 00") + QByteArray("4601234567893"));
    QCOMPARE(
        fx_.emu->device().printJournal,
        (QStringList{QStringLiteral("qr:") + text, QStringLiteral("barcode:8:4601234567893")}));
}

void TestFrPrinter::cutAndRaw()
{
    QCOMPARE(fx_.fr->sendPrinterCmd(hex("1b 40")), fs::RepCode(0));
    QCOMPARE(fx_.fr->cutPaper(), fs::RepCode(0));
    const QList<Entry> journal = fx_.emu->journal();
    QCOMPARE(Fixture::requests(journal, 0x1C4).first(), hex("1b 40"));
    // Cutting sends a command without any payload.
    QCOMPARE(Fixture::requests(journal, 0x1C5).first(), QByteArray());
    QCOMPARE(fx_.emu->device().printJournal,
             (QStringList{QStringLiteral("raw:1b40"), QStringLiteral("cut")}));
}

QTEST_GUILESS_MAIN(TestFrPrinter)
#include "tst_frprinter.moc"
