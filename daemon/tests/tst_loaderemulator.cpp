/*
 * These tests speak the loader's framed protocol to LoaderEmulator through a real pseudo-terminal
 * and compare the raw bytes that come back. The helpers frame() and Line play the client: one
 * builds whole requests and expected answers, the other moves bytes through the link path. Each
 * test function gets a fresh emulator thread and temporary directory from init(), so transfer
 * state, faults and journal entries do not carry over. The last test runs the emulator as a
 * separate program instead and checks the journal and image files it leaves behind.
 */
#include <QtTest>

#include "loaderemulator.h"
#include "tests/testsupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using testsupport::hex;
using Entry = LoaderEmulator::JournalEntry;

namespace {

// An upper limit, not a pause: reads return as soon as enough bytes have come, so a passing test
// rarely comes near it.
const int WAIT_MS = 10000;

// A request (command and data) and an answer (status and text) share one layout.
QByteArray frame(quint8 kind, const QByteArray &body)
{
    // The start byte 0x04, four length bytes, the command or status, then the body. The length
    // counts the body alone, so "LOADER READY" (12 bytes) travels as 18 bytes with length 0c 00 00
    // 00. The length is copied in the machine's own byte order, which matches the little-endian
    // hex frames below on a little-endian host.
    QByteArray out(1, '\x04');
    const qint32 length = qint32(body.size());
    out.append(reinterpret_cast<const char *>(&length), 4);
    out.append(char(kind));
    return out + body;
}

// With no data the frame is just the six header bytes: request(0xFF, {}) gives 04 00 00 00 00 ff.
QByteArray request(quint8 command, const QByteArray &data)
{
    return frame(command, data);
}

QByteArray answer(quint8 status, const QByteArray &text)
{
    return frame(status, text);
}

// A client on the slave side of the pseudo-terminal, written with plain system calls so that
// it checks the emulator and not a serial port class.
class Line
{
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // lets write() and read() do their own waiting instead of hanging in a system call.
    explicit Line(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {}
    ~Line()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // A 65536-byte block may not fit the terminal's buffer at once, so partial writes are
    // continued from where they stopped, and a full buffer is retried after a millisecond.
    void write(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else
                QThread::msleep(1);
        }
    }
    // Reads until size bytes have come or the wait ends.
    QByteArray read(int size, int ms = WAIT_MS) const
    {
        // Polling in slices of 20 ms keeps the time limit in force when nothing arrives. What has
        // come by then is returned, possibly short or empty. Chunks are appended whole, so the
        // result can also be longer than size when more bytes were already waiting.
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < size && clock.elapsed() < ms) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                out.append(buf, int(n));
        }
        return out;
    }
    // The expected answer only sets how many bytes to wait for; comparing is left to the caller.
    // An answer shorter than expected costs the whole of WAIT_MS before the comparison fails.
    QByteArray exchange(const QByteArray &frame, const QByteArray &expected) const
    {
        write(frame);
        return read(int(expected.size()));
    }

private:
    int fd_;
};

} // namespace

// The emulator's firmware loader over a real pseudo-terminal; its journal is the oracle.
class TestLoaderEmulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void framing();
    void faults_data();
    void faults();
    void program();

private:
    QList<Entry> requests() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LoaderEmulator> emu_;
    QString link_;
};

void TestLoaderEmulator::init()
{
    // The link lives inside the temporary directory, so the directory has to exist before the
    // emulator thread is started on that path.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = dir_->filePath(QStringLiteral("ttyLoader"));
    emu_ = std::make_unique<LoaderEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
}

void TestLoaderEmulator::cleanup()
{
    // The emulator goes first, while the directory that holds its link still exists.
    emu_.reset();
    dir_.reset();
}

// Keeps the journal's "in" entries in order, so an index counts requests and skips answers and
// dropped bytes.
QList<Entry> TestLoaderEmulator::requests() const
{
    QList<Entry> out;
    for (const Entry &e : emu_->journal()) {
        if (e.direction == QLatin1String("in"))
            out << e;
    }
    return out;
}

void TestLoaderEmulator::commands_data()
{
    // Each row: requests in order, as "command:data hex" separated by blanks, and the status and
    // text of the last answer.
    QTest::addColumn<QStringList>("sequence");
    // Sizes in the rows are little-endian: "00:05000000" is command 0x00 announcing 5 bytes, and
    // ffffffff reads as -1. A row checks its last answer only, so the earlier steps merely bring
    // the emulator into the state wanted.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ping") << QStringList{"ff:"} << 0 << QByteArray("LOADER READY");
    QTest::newRow("reboot") << QStringList{"f0:"} << 0 << QByteArray("REBOOT");
    QTest::newRow("begin") << QStringList{"00:05000000"} << 0 << QByteArray("BEGIN 5");
    QTest::newRow("begin size 0") << QStringList{"00:00000000"} << 0 << QByteArray("BEGIN 0");
    QTest::newRow("begin short") << QStringList{"00:050000"} << 2 << QByteArray("BAD SIZE");
    QTest::newRow("begin negative") << QStringList{"00:ffffffff"} << 2 << QByteArray("BAD SIZE");
    QTest::newRow("block without transfer")
        << QStringList{"01:aa"} << 3 << QByteArray("NO TRANSFER");
    QTest::newRow("block appended") << QStringList{"00:02000000", "01:aa"} << 0 << QByteArray();
    // One byte was announced and two arrive in a single block, so the block is refused as a whole
    // with status 4.
    QTest::newRow("block overflow")
        << QStringList{"00:01000000", "01:aabb"} << 4 << QByteArray("OVERFLOW");
    QTest::newRow("end whole") << QStringList{"00:02000000", "01:aa", "01:bb", "02:"} << 0
                               << QByteArray("RECEIVED 2");
    QTest::newRow("end short") << QStringList{"00:02000000", "01:aa", "02:"} << 5
                               << QByteArray("SIZE MISMATCH");
    QTest::newRow("install") << QStringList{"00:01000000", "01:aa", "02:", "03:"} << 0
                             << QByteArray("INSTALLED");
    // Command 0x02 is left out here: having all the announced bytes is not enough, the transfer
    // must be ended before 0x03 will install it.
    QTest::newRow("install not ready")
        << QStringList{"00:01000000", "01:aa", "03:"} << 6 << QByteArray("NOT READY");
    QTest::newRow("reboot drops the transfer")
        << QStringList{"00:01000000", "01:aa", "02:", "f0:", "03:"} << 6 << QByteArray("NOT READY");
    QTest::newRow("verify installed")
        << QStringList{"00:01000000", "01:aa", "02:", "03:", "04:"} << 0 << QByteArray("VERIFIED");
    QTest::newRow("verify without image") << QStringList{"04:"} << 7 << QByteArray("NO IMAGE");
    QTest::newRow("unknown") << QStringList{"0a:"} << 8 << QByteArray("UNKNOWN COMMAND");
}

void TestLoaderEmulator::commands()
{
    QFETCH(QStringList, sequence);
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    Line line(link_);
    QVERIFY(line.isOpen());
    QByteArray last;
    for (const QString &step : sequence) {
        const QStringList parts = step.split(QLatin1Char(':'));
        line.write(request(quint8(parts.at(0).toUInt(nullptr, 16)),
                           QByteArray::fromHex(parts.at(1).toLatin1())));
        // The answer's size is unknown here, so the six header bytes are read first and the length
        // in bytes 1 to 4 tells how much is still due. If the first read already brought more than
        // the header, the second asks only for the rest: with length 12 and 10 bytes in hand, 12 -
        // 10 + 6 = 8.
        QByteArray got = line.read(6);
        const qint32 length = qFromLittleEndian<qint32>(got.constData() + 1);
        got += line.read(length - int(got.size()) + 6);
        last = got;
    }
    QCOMPARE(last.toHex(), answer(quint8(status), text).toHex());
    QCOMPARE(requests().size(), sequence.size());
    // An image must exist only after a successful install. The "verify installed" row has one too,
    // but its last answer is VERIFIED, so it is left out of both checks.
    if (text == "INSTALLED")
        QCOMPARE(emu_->installedImage(), hex("aa"));
    else if (text != "VERIFIED")
        QVERIFY(!emu_->hasInstalledImage());
}

void TestLoaderEmulator::framing()
{
    Line line(link_);
    QVERIFY(line.isOpen());
    // Bytes before the start byte are dropped; the frame after them is answered.
    QCOMPARE(line.exchange(hex("ff 13 37") + request(0xFF, {}), answer(0, "LOADER READY")).toHex(),
             answer(0, "LOADER READY").toHex());
    // Lengths out of range answer status 1 at once.
    QCOMPARE(line.exchange(hex("04 ff ff ff ff 01"), answer(1, "BAD LENGTH")).toHex(),
             answer(1, "BAD LENGTH").toHex());
    // The length bytes 01 00 01 00 make 65537, one more than the largest frame; the frame before
    // it announces -1. Neither sends a body, so the answer has to come from the header alone.
    QCOMPARE(line.exchange(hex("04 01 00 01 00 01"), answer(1, "BAD LENGTH")).toHex(),
             answer(1, "BAD LENGTH").toHex());
    // 65536 bytes are still a frame.
    line.write(request(0x00, hex("00 00 01 00")));
    QCOMPARE(line.read(13).toHex(), answer(0, "BEGIN 65536").toHex());
    QCOMPARE(line.exchange(request(0x01, QByteArray(65536, 'x')), answer(0, {})).toHex(),
             answer(0, {}).toHex());
    // An incomplete frame is dropped once its second is over; the next frame is answered.
    line.write(hex("04 02 00 00 00 01 aa"));
    // The frame announces two data bytes and brings one. The lambda is run again on each try and
    // judges the first "dropped" entry it meets, so the stray bytes ahead of the first frame must
    // not have left such an entry.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            for (const Entry &e : emu_->journal()) {
                if (e.direction == QLatin1String("dropped"))
                    return e.raw == hex("04 02 00 00 00 01 aa");
            }
            return false;
        }(),
        WAIT_MS);
    // The total is still 65536: the dropped block added nothing and did not end the transfer.
    QCOMPARE(line.exchange(request(0x02, {}), answer(0, "RECEIVED 65536")).toHex(),
             answer(0, "RECEIVED 65536").toHex());
    const QList<Entry> in = requests();
    // The six are the ping, the two bad lengths, begin, the large block and end; refused headers
    // count as requests, the dropped frame does not. Index 4 is therefore the 65536-byte block,
    // stored from offset 0.
    QCOMPARE(in.size(), 6);
    QCOMPARE(in.at(4).offset, 0);
    QCOMPARE(in.at(4).length, 65536);
    QVERIFY(emu_->journal().last().toLine().contains(QStringLiteral("status=0")));
}

void TestLoaderEmulator::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("expected");
    // Marks the row whose answer arrives in two pieces, so that the pause between them is checked
    // as well as the bytes.
    QTest::addColumn<bool>("splitSeen");
    const QByteArray ready = answer(0, "LOADER READY");
    QByteArray wrongStart = ready;
    wrongStart[0] = 0x06;
    QTest::newRow("silence") << "silence@0xff" << QByteArray() << false;
    QTest::newRow("first byte late") << "first-byte-delay=200" << ready << false;
    QTest::newRow("split") << "split=3/200" << ready << true;
    QTest::newRow("wrong start") << "wrong-start" << wrongStart << false;
    // The real length is 12 and the fault adds 4, giving 16 or 0x10, while the text itself stays
    // 12 bytes long. In the next row the length is -1 and the text is still sent.
    QTest::newRow("length above") << "length-plus=4" << hex("04 10 00 00 00 00") + "LOADER READY"
                                  << false;
    QTest::newRow("negative length")
        << "negative-length" << hex("04 ff ff ff ff 00") + "LOADER READY" << false;
    QTest::newRow("scripted") << "status=7/bad" << answer(7, "bad") << false;
    // The fault is bound to command 0x04, so the pings of this test must be answered normally.
    QTest::newRow("other command") << "silence@0x04" << ready << false;
}

void TestLoaderEmulator::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, expected);
    QFETCH(bool, splitSeen);
    LoaderEmulator::Fault f;
    QVERIFY(LoaderEmulator::parseFault(fault, f));
    emu_->addFault(f);
    Line line(link_);
    line.write(request(0xFF, {}));
    if (expected.isEmpty()) {
        QCOMPARE(line.read(1, 300), QByteArray());
    } else if (splitSeen) {
        // With "split=3/200" three bytes come at once and the rest about 200 ms later. The 50 ms
        // read in between must find nothing, which shows that the pause is real and not just two
        // reads of one piece.
        QCOMPARE(line.read(3).toHex(), expected.left(3).toHex());
        QCOMPARE(line.read(1, 50), QByteArray());
        QCOMPARE(line.read(int(expected.size()) - 3).toHex(), expected.mid(3).toHex());
    } else {
        QCOMPARE(line.read(int(expected.size())).toHex(), expected.toHex());
    }
    // Once only: the next request is answered as usual.
    QCOMPARE(line.exchange(request(0xFF, {}), answer(0, "LOADER READY")).toHex(),
             answer(0, "LOADER READY").toHex());
}

void TestLoaderEmulator::program()
{
    // The second block refused, persistently: a transfer cannot complete.
    const QString journal = dir_->filePath(QStringLiteral("journal.txt"));
    const QString image = dir_->filePath(QStringLiteral("image.bin"));
    // A name of its own, because init() already runs an in-process emulator on ttyLoader in the
    // same directory.
    const QString link = dir_->filePath(QStringLiteral("ttyProgram"));
    QProcess emu;
    emu.start(QStringLiteral(TOLVAEMU_PATH),
              {QStringLiteral("--loader"), QStringLiteral("--link"), link,
               QStringLiteral("--journal"), journal, QStringLiteral("--firmware-out"), image,
               QStringLiteral("--fault"), QStringLiteral("refuse-block=2")});
    QVERIFY(emu.waitForStarted());
    // The link appears once the program has set up its terminal. A new QFileInfo is made on each
    // try, since an existing one could answer from its cache.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), WAIT_MS);
    {
        Line line(link);
        QVERIFY(line.isOpen());
        // The second block gets status 4 although it fits, and the same block sent again is
        // accepted. The refused try must not count towards the size, or end would not report 3
        // bytes.
        const QList<QPair<QByteArray, QByteArray>> steps = {
            {request(0x00, hex("03000000")), answer(0, "BEGIN 3")},
            {request(0x01, hex("aabb")), answer(0, {})},
            {request(0x01, hex("cc")), answer(4, "OVERFLOW")},
            {request(0x01, hex("cc")), answer(0, {})},
            {request(0x02, {}), answer(0, "RECEIVED 3")},
            {request(0x03, {}), answer(0, "INSTALLED")},
        };
        for (const auto &step : steps)
            QCOMPARE(line.exchange(step.first, step.second).toHex(), step.second.toHex());
    }
    emu.terminate();
    QVERIFY(emu.waitForFinished(WAIT_MS));
    QFile out(image);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll().toHex(), QByteArray("aabbcc"));
    QFile lines(journal);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(lines.readAll());
    // The block "cc" is logged at offset 2, after aa and bb, with its whole frame as raw bytes.
    QVERIFY2(text.contains(QStringLiteral("in command=0x01 length=1 offset=2 raw=04010000000"
                                          "1cc")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("out status=4")), qPrintable(text));
    // Six requests were sent, the refused block and its repeat counting as two.
    QCOMPARE(text.count(QStringLiteral(" in ")), 6);
}

QTEST_GUILESS_MAIN(TestLoaderEmulator)
#include "tst_loaderemulator.moc"
