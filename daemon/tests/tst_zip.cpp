/*
 * Exercises the Zip class on real files inside a temporary directory that init() replaces before
 * each test function. The tests write their inputs with writeAll(), drive createArchive, addFile
 * and closeArchive, and compare the returned codes and the bytes left on disk. Where the unzip
 * program is installed it serves as an independent reader of the result. Two ways of finishing an
 * archive are covered, an explicit closeArchive() and the destructor, along with the refusals and
 * the state they leave behind.
 */
#include <QtTest>

#include "utils/zip.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// the content or size instead of testing for an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The QFile closes on return, so a Zip opened afterwards sees the
// whole content.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes that deflate well but are not trivial: every byte value, repeated with a drift.
QByteArray sampleBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Bytes 0 to 250 hold their own index, byte 251 holds 251 + 1 = 252, and byte 255 holds 256 &
    // 0xFF = 0. The loop must reach every index because the array starts uninitialized.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i + i / 251) & 0xFF);
    return bytes;
}

quint16 le16(const QByteArray &bytes, int at)
{
    // The casts to quint8 come first because char may be signed: 0x80 would otherwise widen to a
    // negative number and spoil the upper bits.
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void oneEntryUnderItsBareName();
    void overwriteReplacesAnExistingFile();
    void noOverwriteKeepsAnExistingFile();
    void missingFileIsRefused();
    void archiveAppearsWhenClosed();
    void closeWithoutArchive();

private:
    // Runs unzip with the arguments; skips the test when unzip is not installed.
    QByteArray unzip(const QStringList &args, int *exitCode = nullptr);

    // Assigning a new directory destroys the former one together with its files, so no test sees
    // another's leftovers.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestZip::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Returns standard output. If the program is absent, fails to start or runs past 60 seconds, the
// result is empty and exitCode keeps its old value.
QByteArray TestZip::unzip(const QStringList &args, int *exitCode)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (program.isEmpty())
        return QByteArray();
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return QByteArray();
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

void TestZip::oneEntryUnderItsBareName()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("unzip is not installed");
    // The source sits in a subfolder so that the name check below can tell a bare "A" from
    // "offline/A".
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("offline")));
    const QString source = dir_->filePath(QStringLiteral("offline/A"));
    const QByteArray bytes = sampleBytes(70000);
    QVERIFY(writeAll(source, bytes));
    const QString archivePath = source + QStringLiteral(".zip");
    {
        // The inner block ends the life of zip before the archive is read; closeArchive() is
        // deliberately not called here.
        Zip zip;
        QCOMPARE(zip.createArchive(archivePath, true), Zip::Ok);
        QVERIFY(zip.isOpen());
        QCOMPARE(zip.addFile(source, Zip::Deflate9), Zip::Ok);
        // The destructor writes the archive.
    }

    const QByteArray archive = readAll(archivePath);
    // A local file header has 30 fixed bytes, so this check also keeps the indexes used by le16()
    // in range.
    QVERIFY(archive.size() > 30);
    // Local file header: signature, version, flags with the maximum-compression bit, deflate.
    QCOMPARE(archive.left(4).toHex(), QByteArray("504b0304"));
    // The mask keeps bits 1 and 2 of the flags at offset 6; bit 1 alone must be set. The
    // compression method follows at offset 8.
    QCOMPARE(le16(archive, 6) & 0x0006, 0x0002);
    QCOMPARE(le16(archive, 8), quint16(8));
    QVERIFY(archive.size() < bytes.size() / 2);

    // Starting from -1 keeps a run that never finished from passing as exit code 0.
    int code = -1;
    const QByteArray test = unzip({QStringLiteral("-t"), archivePath}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(test.contains("No errors detected"), test.constData());

    // "unzip -Z1" prints the entry names alone, one a line.
    const QByteArray names = unzip({QStringLiteral("-Z1"), archivePath}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(names, QByteArray("A\n"));
    const QByteArray listing = unzip({QStringLiteral("-l"), archivePath}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(listing.contains(" A\n") && listing.contains("1 file"), listing.constData());

    // With -p unzip writes only the entry's content, so the comparison is byte for byte.
    QCOMPARE(unzip({QStringLiteral("-p"), archivePath, QStringLiteral("A")}, &code), bytes);
    QCOMPARE(code, 0);
}

void TestZip::overwriteReplacesAnExistingFile()
{
    const QString source = dir_->filePath(QStringLiteral("logo.png"));
    QVERIFY(writeAll(source, QByteArray("picture")));
    const QString archivePath = dir_->filePath(QStringLiteral("out.zip"));
    // The old file is longer than the new archive, so a tail left by writing over it in place
    // would show up as a run of x.
    QVERIFY(writeAll(archivePath, QByteArray(5000, 'x')));

    Zip zip;
    QCOMPARE(zip.createArchive(archivePath), Zip::Ok);
    QCOMPARE(zip.addFile(source), Zip::Ok);
    QCOMPARE(zip.closeArchive(), Zip::Ok);
    QVERIFY(!zip.isOpen());

    const QByteArray archive = readAll(archivePath);
    QCOMPARE(archive.left(4).toHex(), QByteArray("504b0304"));
    QVERIFY(!archive.contains("xxxxx"));
    // Returns instead of skipping, since the checks above have already tested the replacement
    // without unzip.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        return;
    int code = -1;
    QCOMPARE(unzip({QStringLiteral("-p"), archivePath, QStringLiteral("logo.png")}, &code),
             QByteArray("picture"));
    QCOMPARE(code, 0);
}

void TestZip::noOverwriteKeepsAnExistingFile()
{
    const QString archivePath = dir_->filePath(QStringLiteral("out.zip"));
    QVERIFY(writeAll(archivePath, QByteArray("old")));
    Zip zip;
    QCOMPARE(zip.createArchive(archivePath, false), Zip::FileExists);
    QVERIFY(!zip.isOpen());
    // A refused createArchive leaves nothing open, so a following addFile must fail too and the
    // old content must survive.
    QCOMPARE(zip.addFile(archivePath), Zip::NoOpenArchive);
    QCOMPARE(readAll(archivePath), QByteArray("old"));
}

void TestZip::missingFileIsRefused()
{
    const QString archivePath = dir_->filePath(QStringLiteral("out.zip"));
    Zip zip;
    QCOMPARE(zip.createArchive(archivePath), Zip::Ok);
    QCOMPARE(zip.addFile(dir_->filePath(QStringLiteral("missing"))), Zip::FileNotFound);
    QVERIFY(!zip.errorText().isEmpty());
    // A folder is refused like an absent file. Getting FileNotFound again, not NoOpenArchive, also
    // shows that the first refusal left the archive open.
    QCOMPARE(zip.addFile(dir_->path()), Zip::FileNotFound);
}

void TestZip::archiveAppearsWhenClosed()
{
    const QString source = dir_->filePath(QStringLiteral("A"));
    QVERIFY(writeAll(source, QByteArray("records")));
    const QString archivePath = dir_->filePath(QStringLiteral("A.zip"));
    Zip zip;
    QCOMPARE(zip.createArchive(archivePath), Zip::Ok);
    QCOMPARE(zip.addFile(source), Zip::Ok);
    // Nothing under the archive's name until it is whole.
    QVERIFY(!QFile::exists(archivePath));
    QCOMPARE(zip.closeArchive(), Zip::Ok);
    QVERIFY(QFile::exists(archivePath));
    // Hidden files are listed as well, so a temporary file left beside the archive would fail the
    // comparison.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("A"), QStringLiteral("A.zip")}));
}

void TestZip::closeWithoutArchive()
{
    Zip zip;
    QCOMPARE(zip.closeArchive(), Zip::NoOpenArchive);
    // A folder in the way cannot become an archive.
    QCOMPARE(zip.createArchive(dir_->path()), Zip::OpenFailed);
    // A folder that does not exist fails when the archive is written.
    QCOMPARE(zip.createArchive(dir_->filePath(QStringLiteral("none/out.zip"))), Zip::Ok);
    const QString source = dir_->filePath(QStringLiteral("A"));
    QVERIFY(writeAll(source, QByteArray("records")));
    QCOMPARE(zip.addFile(source), Zip::Ok);
    // The same object has been through two failures by now, and the fault of the target folder
    // surfaces only at this step.
    QCOMPARE(zip.closeArchive(), Zip::WriteFailed);
    QVERIFY(!zip.errorText().isEmpty());
}

// The guiless main needs no display. The moc include below is required because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
