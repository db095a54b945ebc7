/*
 * Checks how a print document is written to disk and read back. A save puts the compact JSON at
 * the given path and a second copy beside it under ".bak", each with a ".sha1" file that holds its
 * digest. A load accepts a copy when its bytes match that digest, and turns to the backup when the
 * main copy does not pass. The tests save a document, damage or block some of the files, then
 * compare what a load returns and which files remain. Log messages named with ignoreMessage are
 * part of the expected result, since Qt Test fails a test in which such a message does not appear.
 */
#include <QtTest>

#include "print/documentblock.h"
#include "print/printformat.h"
#include "print/textprinterdocument.h"

#include <cerrno>

#include <unistd.h>

namespace {
// A file that cannot be opened reads as an empty array, so a comparison with non-empty expected
// bytes also fails when the file is missing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A failed check in here returns from this helper alone; the calling test is marked as failed but
// goes on to its next line.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray sha1Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// Holds a text block and a centred QR block, so comparing a loaded copy covers text, format and
// code data together. The edit case of damagedMainLoadsBackup relies on the word "Итог" being in
// it.
TextPrinterDocument sampleDocument()
{
    DocumentBlock qr(PrintFormat(PrintFormat::AlignCenter));
    qr.setQrCodeData("t=20240101T1200&s=100.00");
    return TextPrinterDocument(
        DocumentBlocks{DocumentBlock(QStringList{"КАССОВЫЙ ЧЕК", "Итог"}, PrintFormat()), qr});
}

// Differs from sampleDocument in every part. Tests put it in the target before a load, which shows
// whether the load replaced, emptied or left alone what was there.
TextPrinterDocument otherDocument()
{
    return TextPrinterDocument(
        DocumentBlocks{DocumentBlock(QStringLiteral("other"), PrintFormat(PrintFormat::Bold))});
}

// The compact JSON of a document with one text block "a", "b" in the default format.
const QByteArray SimpleJson = R"({"blocks":[{"format":"60","txt":"a\nb","type":0}]})";
// Written out instead of computed, so a change in the serialized bytes or in the digest format
// breaks savesFourFiles. It has 40 lower-case hex digits and no line end.
const QByteArray SimpleDigest = "1043819bc6e9563d43a660b9b97acbeacb6ca250";
} // namespace

class TestPrintDocumentFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void savesFourFiles();
    void emptyDocument();
    void roundTrip();
    void damagedMainLoadsBackup_data();
    void damagedMainLoadsBackup();
    void bothCopiesFail_data();
    void bothCopiesFail();
    void checkFileForms_data();
    void checkFileForms();
    void jsonContent();
    void storedWidthIsReplaced();
    void writeToFullDevice();
    void openFailure();
    void syncFailure();
    void readOnlyFolder();
    void emptyPath();
    void removeFiles();

private:
    // Only builds the name inside the current temporary folder; nothing has to exist there yet.
    QString path(const QString &name = QStringLiteral("doc.json")) const
    {
        return dir_->filePath(name);
    }
    // Held by pointer so that init can put a new folder in its place; destroying the old object
    // deletes the old folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrintDocumentFiles::init()
{
    // The width goes into the stored format value: 60 here is the "60" in SimpleJson, and
    // storedWidthIsReplaced expects it too.
    PrintFormat::setDefaultWidth(60);
    // Qt Test calls init before each test function and each data row, so every row starts in an
    // empty folder.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPrintDocumentFiles::savesFourFiles()
{
    const TextPrinterDocument doc(
        DocumentBlocks{DocumentBlock(QStringList{"a", "b"}, PrintFormat())});
    QVERIFY(doc.saveToFile(path()));
    QCOMPARE(readAll(path()), SimpleJson);
    QCOMPARE(readAll(path() + ".bak"), SimpleJson);
    QCOMPARE(readAll(path() + ".sha1"), SimpleDigest);
    QCOMPARE(readAll(path() + ".bak.sha1"), SimpleDigest);
    // Exactly four entries also means that the save leaves no temporary file behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 4);

    // Saving again replaces all four.
    QVERIFY(otherDocument().saveToFile(path()));
    const QByteArray json = readAll(path());
    QCOMPARE(readAll(path() + ".bak"), json);
    QCOMPARE(readAll(path() + ".sha1"), sha1Hex(json));
    QCOMPARE(readAll(path() + ".bak.sha1"), sha1Hex(json));
}

void TestPrintDocumentFiles::emptyDocument()
{
    QVERIFY(TextPrinterDocument().saveToFile(path()));
    QCOMPARE(readAll(path()), QByteArray(R"({"blocks":[]})"));
    QCOMPARE(readAll(path() + ".sha1"), QByteArray("117d1022d1174cb790e508e62178e21dd2008e2e"));

    // Starts filled, so the isEmpty check proves that loading an empty document clears the old
    // blocks.
    TextPrinterDocument doc = sampleDocument();
    QVERIFY(doc.loadFromFile(path()));
    QVERIFY(doc.isEmpty());
}

void TestPrintDocumentFiles::roundTrip()
{
    const TextPrinterDocument doc = sampleDocument();
    QVERIFY(doc.saveToFile(path()));
    TextPrinterDocument back = otherDocument();
    QVERIFY(back.loadFromFile(path()));
    QCOMPARE(back, doc);
}

void TestPrintDocumentFiles::damagedMainLoadsBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("changed by hand") << "edit";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("missing") << "remove";
    QTest::newRow("check file missing") << "nosha";
    QTest::newRow("check file empty") << "emptysha";
}

void TestPrintDocumentFiles::damagedMainLoadsBackup()
{
    QFETCH(QString, damage);
    const TextPrinterDocument doc = sampleDocument();
    QVERIFY(doc.saveToFile(path()));
    const QByteArray json = readAll(path());

    // The edit keeps the JSON valid and its length the same, as both words take eight bytes in
    // UTF-8. Only the digest can tell that the text was changed.
    if (damage == "edit")
        writeAll(path(), QByteArray(json).replace("Итог", "ИТОГ"));
    else if (damage == "truncate")
        writeAll(path(), json.left(json.size() / 2));
    else if (damage == "remove") {
        QVERIFY(QFile::remove(path()));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QFileInfo(path()).absoluteFilePath() + " does not exists"));
    } else if (damage == "nosha")
        QVERIFY(QFile::remove(path() + ".sha1"));
    else
        writeAll(path() + ".sha1", QByteArray());

    TextPrinterDocument back;
    QVERIFY(back.loadFromFile(path()));
    QCOMPARE(back, doc);
}

void TestPrintDocumentFiles::bothCopiesFail_data()
{
    QTest::addColumn<bool>("removeFiles");
    QTest::newRow("both changed") << false;
    QTest::newRow("both missing") << true;
}

void TestPrintDocumentFiles::bothCopiesFail()
{
    QFETCH(bool, removeFiles);
    QVERIFY(sampleDocument().saveToFile(path()));
    if (removeFiles) {
        QVERIFY(QFile::remove(path()));
        QVERIFY(QFile::remove(path() + ".bak"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("doc\\.json does not exists$"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("doc\\.json\\.bak does not exists$"));
    } else {
        // Valid JSON, but the check files still hold the digests of the saved document, so both
        // copies are refused.
        writeAll(path(), "{}");
        writeAll(path() + ".bak", "{}");
    }

    // When neither copy passes its check, the target keeps its former content. This differs from
    // jsonContent, where the digest matches and parsing fails.
    TextPrinterDocument doc = otherDocument();
    QVERIFY(!doc.loadFromFile(path()));
    QCOMPARE(doc, otherDocument());
}

void TestPrintDocumentFiles::checkFileForms_data()
{
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<bool>("passes");

    // The digest is compared without regard to letter case, and a line end after the 40 digits is
    // ignored, as in files written by common checksum tools.
    QTest::newRow("lower case") << SimpleDigest << true;
    QTest::newRow("line end") << SimpleDigest + "\n" << true;
    QTest::newRow("upper case with CR LF") << SimpleDigest.toUpper() + "\r\n" << true;
    QTest::newRow("empty") << QByteArray() << false;
    // 38 of the 40 digits: a matching beginning is not enough.
    QTest::newRow("short") << SimpleDigest.left(38) << false;
    QTest::newRow("other digest") << sha1Hex("x") << false;
    QTest::newRow("leading space") << " " + SimpleDigest << false; // the 40th digit falls outside
}

void TestPrintDocumentFiles::checkFileForms()
{
    QFETCH(QByteArray, check);
    QFETCH(bool, passes);
    // Only the main copy exists; the backup's absence is logged when the main copy fails.
    writeAll(path(), SimpleJson);
    writeAll(path() + ".sha1", check);
    if (!passes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\.bak does not exists$"));

    TextPrinterDocument doc = otherDocument();
    QCOMPARE(doc.loadFromFile(path()), passes);
    QCOMPARE(doc.textLines(), (passes ? QStringList{"a", "b"} : QStringList{"other"}));
}

// The digest vouches for the bytes and not for their meaning, so these cases give unusual content
// a correct check file to get it as far as the JSON reader.
void TestPrintDocumentFiles::jsonContent()
{
    // An array whose digest matches reads as an empty document.
    const QByteArray array = "[1,2]";
    writeAll(path(), array);
    writeAll(path() + ".sha1", sha1Hex(array));
    TextPrinterDocument doc = otherDocument();
    QVERIFY(doc.loadFromFile(path()));
    QVERIFY(doc.isEmpty());

    // Broken JSON whose digest matches empties the document and reports failure.
    const QByteArray broken = R"({"blocks":[)";
    writeAll(path(), broken);
    writeAll(path() + ".sha1", sha1Hex(broken));
    doc = otherDocument();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("parse"));
    QVERIFY(!doc.loadFromFile(path()));
    QVERIFY(doc.isEmpty());
}

void TestPrintDocumentFiles::storedWidthIsReplaced()
{
    // 134217808 is 0x08000050: the bold bit 0x08000000 plus 80 (0x50) as the width.
    const QByteArray json =
        R"({"blocks":[{"format":"134217808","txt":"w","type":0}]})"; // bold, width 80
    writeAll(path(), json);
    writeAll(path() + ".sha1", sha1Hex(json));
    TextPrinterDocument doc;
    QVERIFY(doc.loadFromFile(path()));
    QCOMPARE(doc.size(), 1);
    // The bold bit stays and the width becomes the default from init: 0x08000000 + 60 (0x3C) =
    // 0x0800003C.
    QCOMPARE(doc.blocks().first().format().value(), 0x0800003C);
}

void TestPrintDocumentFiles::writeToFullDevice()
{
    // A good pair on disk first, then the main path turns into a device on which every write
    // fails: the failure is reported, and no check file is left for the data that was lost.
    QVERIFY(otherDocument().saveToFile(path()));
    // Only the main file is removed. Its check file from the first save stays, so its absence
    // further down proves that the failing save deleted it.
    QVERIFY(QFile::remove(path()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path()));

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Can not write .*doc\\.json"));
    QVERIFY(!sampleDocument().saveToFile(path()));
    QVERIFY(!QFileInfo::exists(path() + ".sha1"));
    // The backup pair is still written, and loading falls back on it.
    const QByteArray backup = readAll(path() + ".bak");
    QCOMPARE(readAll(path() + ".bak.sha1"), sha1Hex(backup));

    TextPrinterDocument back;
    QVERIFY(back.loadFromFile(path()));
    QCOMPARE(back, sampleDocument());
}

void TestPrintDocumentFiles::openFailure()
{
    // A path below a regular file can never be created, whoever runs the test.
    writeAll(path("plain"), "x");
    const QString bad = path("plain") + "/doc.json";
    // One message for each copy shows that a failure on the main path does not keep the save from
    // trying the backup. The space after "json" stops this pattern from matching the ".bak"
    // message.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("plain/doc\\.json "));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("plain/doc\\.json\\.bak "));
    QVERIFY(!sampleDocument().saveToFile(bad));
}

void TestPrintDocumentFiles::syncFailure()
{
    // A file whose bytes never reached the disk must not get a check file, and the save must
    // not report success.
    QVERIFY(otherDocument().saveToFile(path()));
    TextPrinterDocument::setSyncFunction([](int) {
        errno = EIO;
        return -1;
    });
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Can not flush .*doc\\.json to disk"));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("Can not flush .*doc\\.json\\.bak to disk"));
    // The result is kept and checked after the hook is reset. A failing QVERIFY returns at once
    // and would leave the broken sync in place for the tests that follow.
    const bool saved = sampleDocument().saveToFile(path());
    TextPrinterDocument::setSyncFunction(nullptr);
    QVERIFY(!saved);
    // Both check files existed after the first save, so the failing save has to take them away.
    QVERIFY(!QFileInfo::exists(path() + ".sha1"));
    QVERIFY(!QFileInfo::exists(path() + ".bak.sha1"));
    // With the sync back, saving works again.
    QVERIFY(sampleDocument().saveToFile(path()));
    QCOMPARE(readAll(path() + ".sha1"), sha1Hex(readAll(path())));
}

void TestPrintDocumentFiles::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("folder permissions do not bind the super user");
    const QString folder = path("ro");
    QVERIFY(QDir().mkpath(folder));
    // Read and search rights without write: the folder can be entered, but no file can be created
    // in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("ro/doc\\.json "));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("ro/doc\\.json\\.bak "));
    const bool saved = sampleDocument().saveToFile(folder + "/doc.json");
    // Write permission comes back before the checks, which may leave the function early.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(QDir(folder).isEmpty());
}

void TestPrintDocumentFiles::emptyPath()
{
    // An empty path is refused by both directions, and the failed load leaves the target as it
    // was.
    QVERIFY(!sampleDocument().saveToFile(QString()));
    TextPrinterDocument doc = otherDocument();
    QVERIFY(!doc.loadFromFile(QString()));
    QCOMPARE(doc, otherDocument());
}

void TestPrintDocumentFiles::removeFiles()
{
    QVERIFY(sampleDocument().saveToFile(path()));
    writeAll(path("keep.json"), "x");
    // Takes away the main copy, the backup and both check files, and must not touch another
    // document in the same folder.
    TextPrinterDocument::removeFiles(path());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"keep.json"});

    TextPrinterDocument::removeFiles(path()); // nothing left to remove
    TextPrinterDocument::removeFiles(QString());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"keep.json"});
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPrintDocumentFiles)
#include "tst_printdocumentfiles.moc"
