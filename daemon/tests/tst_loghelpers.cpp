/*
 * Checks the text that the log helpers write to a QTextStream and to a QDebug. Two small wrappers
 * collect the output in a string, and the tests compare it with layouts built from T, a line break
 * plus fifteen spaces. The text stream cases form a table whose rows hold the finished output, so
 * the helpers run while the table is built; the byte dump and the debug form have tests of their
 * own.
 */
#include <QtTest>

#include "utils/loghelpers.h"

namespace {
const QString T = QStringLiteral("\n") + QString(15, QLatin1Char(' '));

template<typename V>
QString viaStream(const V &v)
{
    QString out;
    QTextStream ts(&out);
    ts << v;
    // The stream buffers, so out is complete only after the flush.
    ts.flush();
    return out;
}

template<typename V>
QString viaDebug(const V &v)
{
    QString out;
    // The temporary QDebug dies at the end of this statement, so out is filled before the return.
    QDebug(&out) << v;
    return out;
}
} // namespace

class TestLogHelpers : public QObject
{
    Q_OBJECT
private slots:
    void textStreamForms_data();
    void textStreamForms();
    void binaryRows();
    void debugForms();
};

void TestLogHelpers::textStreamForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("logtab") << viaStream(logtab) << T;
    QTest::newRow("list") << viaStream(loglist({"a", "b"})) << (T + "a" + T + "b");
    QTest::newRow("empty list") << viaStream(loglist({})) << QString();
    // The JSON text ends in a line break, and the empty piece after it still gets an indent: hence
    // the last T.
    QTest::newRow("variant map") << viaStream(logvariant(QVariantMap{{"a", 1}}))
                                 << (T + "{" + T + "    \"a\": 1" + T + "}" + T);
    // A bare number is no JSON object or array, so only the indent is left.
    QTest::newRow("variant number") << viaStream(logvariant(5)) << T;
    QTest::newRow("text crlf") << viaStream(logtext(QByteArray("x\r\ny"), "UTF-8"))
                               << (T + "x" + T + "y");
    QTest::newRow("text inline") << viaStream(logtext("plain", "UTF-8")) << QStringLiteral("plain");
    QTest::newRow("text null") << viaStream(logtext(static_cast<const char *>(nullptr), "UTF-8"))
                               << QString();
    QTest::newRow("text cp866") << viaStream(
        logtext(QByteArray::fromHex("8f e0 a8 a2 a5 e2"), "CP866"))
                                << QString::fromUtf8("Привет");
    QTest::newRow("binary empty") << viaStream(logbinary(QByteArray(), "UTF-8"))
                                  << (QStringLiteral("Bytearrray size = 0") + T
                                      + "Byte array is empty\n");
    // The explicit length keeps the zero byte. Three pairs take 9 characters, and 45 spaces bring
    // the text column to 54.
    QTest::newRow("binary three") << viaStream(logbinary(QByteArray("A\0B", 3), "UTF-8"))
                                  << (QStringLiteral("Bytearrray size = 3") + T + "41 00 42 "
                                      + QString(45, ' ') + "A.B");
}

void TestLogHelpers::textStreamForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestLogHelpers::binaryRows()
{
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(char('a' + i));
    QString row;
    for (int i = 0; i < 16; ++i) {
        row += QString::asprintf("%02x ", 'a' + i);
        // The gap follows the 8th and the 16th pair: 16 * 3 + 2 * 3 = 54.
        if (i == 7 || i == 15)
            row += "   ";
    }
    QCOMPARE(viaStream(logbinary(sixteen, "UTF-8")),
             QStringLiteral("Bytearrray size = 16") + T + row + "abcdefghijklmnop");
    QCOMPARE(row.size(), 54);

    const QByteArray seventeen = sixteen + QByteArray("\x1f");
    QCOMPARE(viaStream(logbinary(seventeen, "UTF-8")),
             QStringLiteral("Bytearrray size = 17") + T + row + "abcdefghijklmnop" + T + "1f "
                 + QString(51, ' ') + "."); // (8 - 1) * 3 + 30: the text column stays at 54

    // Ten bytes: the row has 8 pairs, three extra spaces, 2 pairs and (17-10)*3 = 21 padding spaces.
    const QString ten = viaStream(logbinary(QByteArray(10, '\xff'), "Latin-1"));
    // 24 + 3 + 6 + 21 = 54 again; Latin-1 turns each 0xff into one printable character, so no dots
    // appear.
    QVERIFY(ten.endsWith(QString("ff ").repeated(8) + "   " + "ff ff " + QString(21, ' ')
                         + QString(10, QChar(0xff))));
}

void TestLogHelpers::debugForms()
{
    // The debug form keeps the layout and adds the debug stream's separator spaces.
    QCOMPARE(viaDebug(loglist({"a", "b"})), T + "a " + T + "b ");
    QCOMPARE(viaDebug(logbinary(QByteArray("A\0B", 3), "UTF-8")),
             QStringLiteral("Bytearrray size =  3 ") + T + "41 00 42 " + QString(45, ' ')
                 + " A.B ");
    QCOMPARE(viaDebug(logbinary(QByteArray(), "UTF-8")),
             QStringLiteral("Bytearrray size =  0 ") + T + "Byte array is empty \n");
    // Quoting stays as the stream has it; the text form is written as one item.
    QString out;
    QDebug(&out).noquote() << logtext("x\ny", "UTF-8");
    QCOMPARE(out, T + "x" + T + "y ");
    // The empty piece after the closing bracket is streamed as an item too, which leaves the lone
    // space at the end.
    QCOMPARE(viaDebug(logvariant(QVariantList{1})), T + "[ " + T + "    1 " + T + "] " + T + " ");
}

QTEST_GUILESS_MAIN(TestLogHelpers)
#include "tst_loghelpers.moc"
