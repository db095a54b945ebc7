// The MIME message model of the support mail: rendered bytes of the parts and the message,
// the line formatter and the quoted-printable coder.

#include "logs/smtpclient/src/emailaddress.h"
#include "logs/smtpclient/src/mimeattachment.h"
#include "logs/smtpclient/src/mimehtml.h"
#include "logs/smtpclient/src/mimeinlinefile.h"
#include "logs/smtpclient/src/mimemessage.h"
#include "logs/smtpclient/src/mimetext.h"
#include "logs/smtpclient/src/quotedprintable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Checks how mail parts and whole messages turn into MIME text by building them from fixed input
// and comparing exact strings, line ends included. Qt Test runs the private slots in declaration
// order on one object, which keeps no fields, so a slot depends on nothing an earlier one did. The
// checks climb from single parts through line folding and the quoted-printable coder to messages
// and multiparts. Since boundaries are random, the multipart checks first capture the boundary
// from the rendered text and then build the expected text around it. The last check pipes a
// finished message through a python3 process and needs that program to be startable.
class TestLedgerlyMime : public QObject
{
    Q_OBJECT

private slots:
    void textPart();
    void attachment();
    void base64Lines();
    void quotedPrintableLines();
    void quotedPrintableCoder_data();
    void quotedPrintableCoder();
    void decodeLoneEscape_data();
    void decodeLoneEscape();
    void messageHeaders();
    void multipartBody();
    void boundary();
    void delimiterInContent();
};

void TestLedgerlyMime::textPart()
{
    MimeText text(QStringLiteral("abc"));
    QCOMPARE(text.mimeText(), QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n"
                                             "Content-Transfer-Encoding: 8bit\r\n\r\nabc\r\n"));
    // Kept until the part renders again.
    text.setText(QStringLiteral("xyz"));
    // The first mimeText() call rendered the part and kept the result, so a changed text shows up
    // only after render().
    QVERIFY(text.mimeText().endsWith(QStringLiteral("\r\nabc\r\n")));
    text.render();
    QVERIFY(text.mimeText().endsWith(QStringLiteral("\r\nxyz\r\n")));

    MimeHtml html(QStringLiteral("<p>é</p>"));
    QCOMPARE(html.mimeText(),
             QStringLiteral("Content-Type: text/html; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n\r\n<p>é</p>\r\n"));

    // 7bit: characters beyond Latin-1 become "?", the content stops at a zero byte.
    MimePart part;
    part.setContentType(QStringLiteral("text/plain"));
    part.setContentId(QStringLiteral("id1"));
    part.addHeaderLine(QStringLiteral("X-A: 1"));
    // The explicit length 5 keeps the leading zero byte, which would otherwise end the literal at
    // once. The two UTF-8 bytes of the Cyrillic letter come out as a single question mark, so the
    // content is decoded to characters before it is narrowed.
    part.setContent(QStringLiteral("aЖb").toUtf8() + QByteArray("\0tail", 5));
    QCOMPARE(part.mimeText(), QStringLiteral("Content-Type: text/plain\r\n"
                                             "Content-Transfer-Encoding: 7bit\r\n"
                                             "Content-ID: <id1>\r\nX-A: 1\r\n\r\na?b\r\n"));
}

void TestLedgerlyMime::attachment()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.zip")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 zip bytes");
    // Closing flushes the bytes to disk, since the part below reads the file through a QFile of
    // its own.
    file.close();

    MimeAttachment part(new QFile(file.fileName()));
    // The name parameter carries the bare file name without its directory. The 14 bytes make 20
    // Base64 characters, too few for a line break, so toBase64() can be compared directly.
    QCOMPARE(part.mimeText(),
             QStringLiteral("Content-Type: application/octet-stream; name=\"a.zip\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "Content-disposition: attachment\r\n\r\n")
                 + QString::fromLatin1(QByteArray("PK\x03\x04 zip bytes").toBase64())
                 + QStringLiteral("\r\n"));
    // The disposition line is added at each render.
    part.render();
    QCOMPARE(part.mimeText().count(QStringLiteral("Content-disposition: attachment\r\n")), 2);

    MimeInlineFile inlined(new QFile(file.fileName()));
    // The blank line straight after the disposition shows that it is the last header of the part.
    QVERIFY(inlined.mimeText().contains(QStringLiteral("\r\nContent-Disposition: inline\r\n\r\n")));

    // A file that cannot be opened: an empty body, still rendered.
    MimeAttachment missing(new QFile(dir.filePath(QStringLiteral("missing.zip"))));
    QVERIFY(missing.mimeText().endsWith(QStringLiteral("attachment\r\n\r\n\r\n")));
}

void TestLedgerlyMime::base64Lines()
{
    MimePart part;
    part.setEncoding(MimePart::EncodingBase64);
    const QByteArray bytes(200, 'x'); // 268 Base64 characters: 76, 76, 76, 40
    part.setContent(bytes);
    const QString text = part.mimeText();
    // The first blank line ends the headers, and the 4 skips its two CRLF pairs.
    const QString body = text.mid(text.indexOf(QStringLiteral("\r\n\r\n")) + 4);
    QVERIFY(body.endsWith(QStringLiteral("\r\n")));
    // The CRLF that closes the body is cut off first, otherwise split() would return an empty
    // fifth line.
    const QStringList lines = body.chopped(2).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lines.at(i).size(), 76);
    QCOMPARE(lines.at(3).size(), 40);
    // Joined again, the lines must equal the unbroken Base64, so folding neither loses nor adds a
    // character.
    QCOMPARE(lines.join(QString()).toLatin1(), bytes.toBase64());

    // A text of exactly the limit stays on one line and gets no trailing break.
    MimeContentFormatter formatter(76);
    QCOMPARE(formatter.format(QString(76, QLatin1Char('b'))), QString(76, QLatin1Char('b')));
}

void TestLedgerlyMime::quotedPrintableLines()
{
    MimePart part;
    part.setEncoding(MimePart::EncodingQuotedPrintable);
    part.setContent(QByteArray(100, 'a'));
    // The soft break "=" counts towards the 76 columns, so the first line holds 75 letters plus
    // the sign and the other 25 letters follow.
    QVERIFY(part.mimeText().endsWith(QStringLiteral("\r\n\r\n") + QString(75, QLatin1Char('a'))
                                     + QStringLiteral("=\r\n") + QString(25, QLatin1Char('a'))
                                     + QStringLiteral("\r\n")));

    // An escape that does not fit is carried to the next line whole.
    MimeContentFormatter formatter(76);
    // 73 letters and the three characters of "=0A" fill all 76 columns and leave no room for the
    // soft break that the following "b" requires. The break therefore comes after column 73,
    // because cutting inside the escape would make it undecodable.
    const QString escaped = QString(73, QLatin1Char('a')) + QStringLiteral("=0Ab");
    QCOMPARE(formatter.format(escaped, true),
             QString(73, QLatin1Char('a')) + QStringLiteral("=\r\n=0Ab"));
    // A raw line feed restarts the count.
    QCOMPARE(formatter.format(QString(70, QLatin1Char('a')) + QStringLiteral("\n")
                                  + QString(70, QLatin1Char('a')),
                              true),
             QString(70, QLatin1Char('a')) + QStringLiteral("\n") + QString(70, QLatin1Char('a')));
}

// Qt Test pairs this slot with the test of the same name without "_data" and runs that test once
// for each row.
void TestLedgerlyMime::quotedPrintableCoder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("printable") << QByteArray("Hello, world ~!")
                               << QStringLiteral("Hello, world ~!");
    QTest::newRow("equals") << QByteArray("a=b") << QStringLiteral("a=3Db");
    // CR and LF are escaped like other control bytes, so the coder's output has no line ends of
    // its own; folding is left to the formatter.
    QTest::newRow("line ends") << QByteArray("a\r\nb") << QStringLiteral("a=0D=0Ab");
    QTest::newRow("utf-8") << QStringLiteral("Ж").toUtf8() << QStringLiteral("=D0=96");
    // The length 3 is needed because the data starts with a zero byte.
    QTest::newRow("controls") << QByteArray("\x00\x7f\xff", 3) << QStringLiteral("=00=7F=FF");
}

void TestLedgerlyMime::quotedPrintableCoder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QuotedPrintable::encode(bytes), text);
    // The same row is checked backwards, so rows here must survive a round trip; text that decodes
    // but is never produced by encode() belongs in the lone escape rows.
    QCOMPARE(QuotedPrintable::decode(text), bytes);
}

void TestLedgerlyMime::decodeLoneEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // An escape needs two characters after the sign; with fewer, the sign and what follows stay as
    // literal text.
    QTest::newRow("at the end") << QStringLiteral("ab=") << QByteArray("ab=");
    QTest::newRow("one after") << QStringLiteral("ab=4") << QByteArray("ab=4");
    QTest::newRow("outside the table") << QStringLiteral("=G1x") << QByteArray("=G1x");
    // Only upper case hex digits are taken as an escape, so this stays three literal characters
    // instead of becoming byte 0x3D.
    QTest::newRow("lower case") << QStringLiteral("=3d") << QByteArray("=3d");
    // The colon is accepted as a digit worth 0, giving 0 * 16 + 4 = 4.
    QTest::newRow("U+003A to U+0040 count 0") << QStringLiteral("=:4") << QByteArray("\x04");
    // A character with no Latin-1 value decodes to a zero byte, hence the explicit length 2.
    QTest::newRow("beyond Latin-1") << QStringLiteral("aЖ") << QByteArray("a\0", 2);
}

void TestLedgerlyMime::decodeLoneEscape()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QuotedPrintable::decode(text), bytes);
}

void TestLedgerlyMime::messageHeaders()
{
    EmailAddress sender(QStringLiteral("from@test"), QString());
    // The message takes the address of this part and does not delete it: the first message dies at
    // the end of the block, and the second one uses the same part afterwards.
    MimeText body(QStringLiteral("x"));
    {
        MimeMessage message(false);
        message.setSender(&sender);
        message.setSubject(QStringLiteral("Тема: 1"));
        message.setContent(&body);
        // Without recipients the To line is still written, with nothing after the colon, and by
        // default the subject goes out as raw text. The headers of the content part follow
        // directly and complete the header block of the message.
        QCOMPARE(message.mimeText(),
                 QStringLiteral("From: <from@test>\r\nTo:\r\nSubject: Тема: 1\r\n"
                                "MIME-Version: 1.0\r\n")
                     + body.mimeText());
        QCOMPARE(message.parts(), QList<MimePart *>{&body});
        // Not a multipart: nothing added.
        MimeText other(QStringLiteral("y"));
        message.addPart(&other);
        QCOMPARE(message.parts().size(), 1);
    }

    EmailAddress customer(QStringLiteral("desk@test"), QString());
    EmailAddress named(QStringLiteral("a@test"), QStringLiteral("Анна К"));
    EmailAddress plain(QStringLiteral("b@test"), QString());
    MimeMessage message(false);
    message.setContent(&body);
    message.setSender(&named);
    message.setDeskCustomer(&customer);
    message.addRecipient(&named, MimeMessage::To);
    message.addRecipient(&plain, MimeMessage::To);
    message.addCc(&plain);
    message.addBcc(&named);
    // A type outside the known lists is dropped: To and Bcc keep their sizes, and the Cc line
    // below still names one address.
    message.addRecipient(&plain, MimeMessage::RecipientType(7));
    QCOMPARE(message.recipients(MimeMessage::To).size(), 2);
    QCOMPARE(message.recipients(MimeMessage::Bcc).size(), 1);
    message.setSubject(QStringLiteral("s"));
    // Subject follows Cc directly, so the Bcc recipient is kept in its list but gets no line here.
    // An address without a name is written in angle brackets alone.
    QVERIFY(message.mimeText().startsWith(
        QStringLiteral("x-desk-customer-email: <desk@test>\r\nFrom: Анна К <a@test>\r\n"
                       "To: Анна К <a@test>, <b@test>\r\nCc: <b@test>\r\nSubject: s\r\n")));

    // Unlike a part, the message shows a changed setting in the next mimeText() without a call to
    // render(). Only the display name is encoded; the address stays readable.
    message.setHeaderTextEncoding(MimePart::EncodingBase64);
    QVERIFY(message.mimeText().contains(
        QStringLiteral("From: =?utf-8?B?")
        + QString::fromLatin1(QStringLiteral("Анна К").toUtf8().toBase64())
        + QStringLiteral("?= <a@test>\r\n")));
    message.setHeaderTextEncoding(MimePart::EncodingQuotedPrintable);
    message.setSubject(QStringLiteral("a b:c"));
    // In a header the Q form writes a space as an underscore and escapes the colon as "=3A".
    QVERIFY(message.mimeText().contains(QStringLiteral("Subject: =?utf-8?Q?a_b=3Ac?=\r\n")));
}

void TestLedgerlyMime::multipartBody()
{
    EmailAddress sender(QStringLiteral("from@test"), QString());
    MimeMessage message(true);
    message.setSender(&sender);
    const QString empty = message.mimeText();
    const QRegularExpression boundary(QStringLiteral("boundary=([0-9a-f]{32})\r\n"));
    const QString b = boundary.match(empty).captured(1);
    QVERIFY(!b.isEmpty());
    // With no parts there is no opening delimiter, only the closing one. The last CRLF is the one
    // that ends the content of a part, here the multipart itself.
    QVERIFY(empty.endsWith(QStringLiteral("Content-Type: multipart/related; boundary=") + b
                           + QStringLiteral("\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--") + b
                           + QStringLiteral("--\r\n\r\n")));

    MimeMessage full(true);
    full.setSender(&sender);
    MimeText one(QStringLiteral("1"));
    MimeHtml two(QStringLiteral("2"));
    full.addPart(&one);
    full.addPart(&two);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(full.parts(), (QList<MimePart *>{&one, &two}));
    const QString text = full.mimeText();
    const QString fb = boundary.match(text).captured(1);
    // Each part's text already ends in CRLF, so the next delimiter starts on its own line without
    // another one.
    QVERIFY(text.endsWith(QStringLiteral("\r\n\r\n--") + fb + QStringLiteral("\r\n")
                          + one.mimeText() + QStringLiteral("--") + fb + QStringLiteral("\r\n")
                          + two.mimeText() + QStringLiteral("--") + fb
                          + QStringLiteral("--\r\n\r\n")));
}

void TestLedgerlyMime::boundary()
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    // This pattern accepts whatever stands up to the line end, so a boundary of the wrong length
    // or alphabet is captured whole and then fails the strict pattern.
    const QRegularExpression found(QStringLiteral("boundary=(\\S+)\r\n"));
    for (int i = 0; i < 20; ++i) {
        MimeMultiPart part(MimeMultiPart::Mixed);
        QCOMPARE(part.contentType(), QStringLiteral("multipart/mixed"));
        QVERIFY(hex.match(found.match(part.mimeText()).captured(1)).hasMatch());
    }
    // Boundaries of one random byte repeat within a few dozen; these are drawn afresh each time.
    QSet<QString> drawn;
    for (int i = 0; i < 500; ++i)
        drawn.insert(found.match(MimeMultiPart(MimeMultiPart::Mixed).mimeText()).captured(1));
    // The set drops duplicates, so a single repeated boundary would make it smaller than 500.
    QCOMPARE(drawn.size(), 500);
    MimeMultiPart part(MimeMultiPart::Related);
    part.setMultiPartType(MimeMultiPart::Encrypted);
    // Changing the type takes effect in contentType() at once, with no render in between.
    QCOMPARE(part.contentType(), QStringLiteral("multipart/encrypted"));
    QCOMPARE(part.multiPartType(), MimeMultiPart::Encrypted);
}

// A text that holds the delimiter lines of the boundary drawn for its multipart cannot end its
// part and start a forged one: the message parses back into exactly the parts given.
void TestLedgerlyMime::delimiterInContent()
{
    MimeMultiPart body(MimeMultiPart::Mixed);
    const QRegularExpression found(QStringLiteral("boundary=([0-9a-f]{32})\r\n"));
    // Rendering the still empty multipart reveals a boundary, which the text below then uses
    // against it.
    const QString first = found.match(body.mimeText()).captured(1);
    QVERIFY(!first.isEmpty());

    // The text imitates a delimiter, the header and body of an HTML part, and a closing delimiter.
    // If the boundary stayed the same, a parser would find the forged part and stop before the
    // real second one.
    const QString forged =
        QStringLiteral("Статус кассы\r\n--") + first
        + QStringLiteral("\r\nContent-Type: text/html\r\n\r\n<b>подделка</b>\r\n--") + first
        + QStringLiteral("--\r\nконец");
    MimeText text(forged);
    MimeHtml html(QStringLiteral("<p>Журнал</p>"));
    body.addPart(&text);
    body.addPart(&html);
    // The multipart was rendered while empty, so it must render again to take in both parts and
    // draw a new boundary.
    body.render();
    const QString second = found.match(body.mimeText()).captured(1);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);

    EmailAddress sender(QStringLiteral("from@test"), QString());
    MimeMessage message(false);
    message.setSender(&sender);
    message.setContent(&body);

    // Python's own mail parser is the judge: each part's type and decoded text, as JSON.
    const char *script = R"(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.compat32)
parts = msg.get_payload() if msg.is_multipart() else []
print(json.dumps([[p.get_content_type(), p.get_payload(decode=True).decode('utf-8')]
                  for p in parts]))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    QVERIFY2(python.waitForStarted(30000), "python3 did not start");
    python.write(message.mimeText().toUtf8());
    // The script reads its input to the end, so without closing the channel it would wait until
    // the timeout.
    python.closeWriteChannel();
    QVERIFY2(python.waitForFinished(30000), "python3 did not finish");
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray parts = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Output that is not valid JSON becomes an empty array and fails here too; a third entry would
    // mean that the forged part was accepted.
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0).toArray().at(0).toString(), QStringLiteral("text/plain"));
    // The line end before a delimiter belongs to the delimiter: each text comes back as given.
    QCOMPARE(parts.at(0).toArray().at(1).toString(), forged);
    QCOMPARE(parts.at(1).toArray().at(0).toString(), QStringLiteral("text/html"));
    QCOMPARE(parts.at(1).toArray().at(1).toString(), QStringLiteral("<p>Журнал</p>"));
}

// Starts the tests with a QCoreApplication, which is enough for QProcess and needs no display. The
// moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLedgerlyMime)
#include "tst_ledgerlymime.moc"
