/*
 * Clicks the real buttons of FirmwareWidget and compares its text browser with what LoaderEmulator
 * recorded and installed. For every test function and data row, init builds a new folder, emulator
 * and port variable, and cleanup removes them. A test then calls makeWidget, which selects the
 * emulator's link, and works through press and lines. Results are read straight after a click, so
 * the tests rely on the button's work being over when press returns. Two tests also open the main
 * window, to hold the port and to run the widget in its dialog.
 */
#include <QtTest>

#include "fr/frwrapper.h"
#include "loaderemulator.h"
#include "rootwidget.h"
#include "servicetestsupport.h"
#include "tests/testsupport.h"
#include "widgets/firmwarewidget.h"
#include "widgets/portform.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

using servicetest::child;
using servicetest::FileDialogAnswer;
using testsupport::hex;
using Entry = LoaderEmulator::JournalEntry;

namespace {

// Upper limit in milliseconds for the main window to take the port; the wait ends as soon as it
// has.
const int WAIT_MS = 30000;

} // namespace

// The firmware update against the emulator's loader over a real pseudo-terminal; the loader's
// journal is the oracle.
class TestServiceFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkConnection();
    void answers_data();
    void answers();
    void sendFirmware_data();
    void sendFirmware();
    void transferFailures_data();
    void transferFailures();
    void fileChecks_data();
    void fileChecks();
    void fileDialog();
    void portFailures();
    void dialogAndGrab();

private:
    void makeWidget();
    void press(const char *name);
    QStringList lines() const;
    // A negative command, the default, selects requests of all commands.
    QList<Entry> requests(int command = -1) const;
    QString writeImage(const QString &name, const QByteArray &bytes) const;

    // Members are destroyed in reverse order, so the widget goes first, then the emulator, then
    // the folder with the link, as in cleanup.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LoaderEmulator> emu_;
    std::unique_ptr<FirmwareWidget> widget_;
    QString link_;
};

void TestServiceFirmware::initTestCase()
{
    testsupport::useCLocale();
    // The file dialog starts in the home folder, which the test's own data location holds.
    QVERIFY(QDir().mkpath(QDir::homePath()));
    // Queued signals can carry these types only once they are registered.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
}

void TestServiceFirmware::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The link lies in the temporary folder, so its name is new for each test.
    link_ = dir_->filePath(QStringLiteral("ttyLoader0"));
    emu_ = std::make_unique<LoaderEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
    // Has to be set before the widget is built, because makeWidget expects the link in the port
    // list.
    qputenv(PortForm::EXTRA_PORTS_VARIABLE, link_.toLocal8Bit());
}

// The widget goes before the emulator it talks to, and the folder last because it holds the link.
// This also runs after a failed test, where widget_ may still be null; reset accepts that.
void TestServiceFirmware::cleanup()
{
    widget_.reset();
    emu_.reset();
    dir_.reset();
    qunsetenv(PortForm::EXTRA_PORTS_VARIABLE);
}

// Call it once per test, after init. The checks return from this helper only: a failure marks the
// test as failed, but the caller continues.
void TestServiceFirmware::makeWidget()
{
    widget_ = std::make_unique<FirmwareWidget>();
    widget_->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget_.get()));
    auto *port = child<QComboBox>(widget_.get(), "cbPort");
    // The port chooser's list: the system's ports first, the further ports last.
    QCOMPARE(port->itemText(port->count() - 1), link_);
    port->setCurrentIndex(port->count() - 1);
    QVERIFY(!child<QProgressBar>(widget_.get(), "progressBar")->isVisible());
}

void TestServiceFirmware::press(const char *name)
{
    // QAbstractButton covers both the push buttons and the tool buttons such as tbOpenFile.
    QTest::mouseClick(child<QAbstractButton>(widget_.get(), name), Qt::LeftButton);
}

// Returns the whole text since the last clear, so later checks skip earlier lines with mid. An
// empty browser gives one empty line, not an empty list.
QStringList TestServiceFirmware::lines() const
{
    return child<QTextBrowser>(widget_.get(), "textBrowser")
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

QList<Entry> TestServiceFirmware::requests(int command) const
{
    QList<Entry> out;
    for (const Entry &e : emu_->journal()) {
        // The journal also holds the loader's answers; only incoming entries are requests.
        if (e.direction == QLatin1String("in") && (command < 0 || e.command == command))
            out << e;
    }
    return out;
}

// Stops the program with qFatal on failure, since QVERIFY cannot be used in a function that
// returns a value. The file is closed on return, so callers can use the path at once.
QString TestServiceFirmware::writeImage(const QString &name, const QByteArray &bytes) const
{
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestServiceFirmware::checkConnection()
{
    makeWidget();
    press("pbCheckConnection");
    // A command adds its code in hex, the outcome and, if the answer has one, its text.
    QCOMPARE(lines(), QStringList({"КОМАНДА ff", "УСПЕШНО!", "LOADER READY"}));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(journal.size(), 2);
    // The request is start byte 04, a four-byte little-endian length of 0 and the command ff. In
    // the answer the length is 0C, that is 12 for the text "LOADER READY", and the status byte 0
    // takes the command's place.
    QCOMPARE(journal.at(0).raw.toHex(' '), QByteArray("04 00 00 00 00 ff"));
    QCOMPARE(journal.at(1).raw, hex("04 0C 00 00 00 00") + "LOADER READY");

    press("pbReboot");
    QCOMPARE(lines().mid(3), QStringList({"КОМАНДА f0", "УСПЕШНО!", "REBOOT"}));
    press("pbVerifyFirmware");
    // Nothing has been sent to this emulator yet, so verifying must fail; sendFirmware repeats the
    // command after an installation.
    QCOMPARE(lines().mid(6), QStringList({"КОМАНДА 04", "ОШИБКА 7", "NO IMAGE"}));
}

void TestServiceFirmware::answers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("expected");
    const QString bad = QStringLiteral("Некорректный ответ на команду");
    QTest::newRow("error status") << "status=7/bad" << QStringList{"ОШИБКА 7", "bad"};
    QTest::newRow("no text") << "status=0/" << QStringList{"УСПЕШНО!"};
    // The empty fault string makes answers() build the reply itself, because the text contains a
    // zero byte.
    QTest::newRow("text cut at zero") << "" << QStringList{"УСПЕШНО!", "ab"};
    QTest::newRow("length promises more") << "length-plus=4" << QStringList{bad};
    QTest::newRow("negative length") << "negative-length" << QStringList{bad};
    QTest::newRow("wrong start byte") << "wrong-start" << QStringList{bad};
    QTest::newRow("split answer") << "split=3/200" << QStringList{"УСПЕШНО!", "LOADER READY"};
    QTest::newRow("first byte late")
        << "first-byte-delay=300" << QStringList{"УСПЕШНО!", "LOADER READY"};
    QTest::newRow("silence") << "silence" << QStringList{"Таймаут ожидания ответа на команду"};
}

void TestServiceFirmware::answers()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, expected);
    LoaderEmulator::Fault f;
    if (fault.isEmpty()) {
        f.kind = LoaderEmulator::Fault::Scripted;
        // The explicit size 5 keeps the zero byte and "cd" in the reply; built from the literal
        // alone, the array would end after "ab". The widget must show just "ab".
        f.text = QByteArray("ab\0cd", 5);
    } else {
        QVERIFY(LoaderEmulator::parseFault(fault, f));
    }
    // Added before the first click. The second click below expects a normal reply, so the fault
    // must affect one request only.
    emu_->addFault(f);
    makeWidget();
    press("pbCheckConnection");
    QCOMPARE(lines(), QStringList{"КОМАНДА ff"} + expected);
    // The next command is answered as usual.
    press("pbCheckConnection");
    // Skips the first command's output: its heading plus the expected lines, so 3 lines for "error
    // status" and 2 for "no text".
    QCOMPARE(lines().mid(1 + expected.size()),
             QStringList({"КОМАНДА ff", "УСПЕШНО!", "LOADER READY"}));
}

void TestServiceFirmware::sendFirmware_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<qint64>>("offsets");
    // The sizes surround the 1024-byte block limit. 2049 bytes need a third block of one byte,
    // 2048 must not produce an empty third one, and an empty file sends no block at all.
    QTest::newRow("2049 bytes") << 2049 << QList<qint64>{0, 1024, 2048};
    QTest::newRow("2048 bytes") << 2048 << QList<qint64>{0, 1024};
    QTest::newRow("empty") << 0 << QList<qint64>{};
}

void TestServiceFirmware::sendFirmware()
{
    QFETCH(int, size);
    QFETCH(QList<qint64>, offsets);
    QByteArray image(size, '\0');
    // The pattern 3, 10, 17 and so on repeats every 256 bytes, so full blocks are identical; the
    // offsets compared below show that they arrive in the right order.
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + 3) & 0xFF);
    makeWidget();
    const QString path = writeImage(QStringLiteral("fw.signed.img"), image);
    {
        // The answerer must exist before the click, which waits in the file dialog until its timer
        // closes it. The scope then stops the timer.
        FileDialogAnswer answer(path);
        press("tbOpenFile");
        QCOMPARE(answer.caption, QStringLiteral("Укажите файл прошивки"));
        QCOMPARE(answer.filters, QStringList{"Файл прошивки (*.signed.img)"});
        QCOMPARE(answer.folder, QDir::homePath());
    }
    QCOMPARE(child<QLineEdit>(widget_.get(), "leFirmareFile")->text(), path);
    press("pbSendFirmware");

    const QList<Entry> in = requests();
    // Three requests surround the blocks: 0x00 before them, 0x02 and 0x03 after. 2049 bytes give 3
    // + 3 = 6 requests.
    QCOMPARE(in.size(), offsets.size() + 3);
    QByteArray sizeField(4, '\0');
    // The opening request carries the file size as four little-endian bytes; 2049 is 01 08 00 00.
    qToLittleEndian<qint32>(size, sizeField.data());
    QCOMPARE(in.first().raw.toHex(' '), (hex("04 04 00 00 00 00") + sizeField).toHex(' '));
    QStringList sent;
    for (int i = 0; i < offsets.size(); ++i) {
        const Entry &block = in.at(1 + i);
        // Full blocks are 1024 bytes and the last takes the rest: 2049 - 2048 = 1.
        const qint64 length = qMin<qint64>(1024, size - offsets.at(i));
        QCOMPARE(block.command, quint8(0x01));
        QCOMPARE(block.offset, offsets.at(i));
        QCOMPARE(block.length, length);
        sent << QStringLiteral("SEND FROM %1 %2 BYTES").arg(offsets.at(i)).arg(length);
    }
    QCOMPARE(in.at(in.size() - 2).command, quint8(0x02));
    QCOMPARE(in.last().command, quint8(0x03));
    QVERIFY(emu_->hasInstalledImage());
    QCOMPARE(emu_->installedImage(), image);
    const QStringList text = lines();
    // Checks only that the progress lines are present; their order is covered by the journal.
    for (const QString &line : sent)
        QVERIFY2(text.contains(line), qPrintable(line));
    QCOMPARE(text.last(), QStringLiteral("INSTALLED"));
    QVERIFY(text.contains(QStringLiteral("RECEIVED %1").arg(size)));
    QVERIFY(!child<QProgressBar>(widget_.get(), "progressBar")->isVisible());

    press("pbVerifyFirmware");
    // The same command that failed without an image in checkConnection now succeeds.
    QCOMPARE(lines().mid(text.size()), QStringList({"КОМАНДА 04", "УСПЕШНО!", "VERIFIED"}));
}

void TestServiceFirmware::transferFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QString>("lastLine");
    // The listed commands end with the one that fails: after a refused second block, neither a
    // third block nor 0x02 may follow.
    QTest::newRow("second block refused") << "refuse-block=2" << QList<int>{0, 1, 1} << "OVERFLOW";
    // The 2049-byte file takes three blocks, so 0x02 is the fifth request; its refusal must keep
    // 0x03 from being sent.
    QTest::newRow("end refused") << "status=5/SIZE MISMATCH@0x02" << QList<int>{0, 1, 1, 1, 2}
                                 << "SIZE MISMATCH";
    QTest::newRow("begin refused") << "status=2/BAD SIZE@0x00" << QList<int>{0} << "BAD SIZE";
    QTest::newRow("block unanswered")
        << "silence@0x01" << QList<int>{0, 1} << "Таймаут ожидания ответа на команду";
    // An empty fault selects the request hook instead of a loader fault.
    QTest::newRow("file shrinks after the first block")
        << "" << QList<int>{0, 1} << "Ошибка открытия файла: ";
}

void TestServiceFirmware::transferFailures()
{
    QFETCH(QString, fault);
    QFETCH(QList<int>, commands);
    QFETCH(QString, lastLine);
    const QString path = writeImage(QStringLiteral("fw.signed.img"), QByteArray(2049, 'F'));
    if (fault.isEmpty()) {
        // The file loses its tail while the first block is on its way.
        emu_->setRequestHook([path](const Entry &e) {
            // Cutting the file to 1024 bytes leaves nothing to read at the second offset. The
            // widget must then stop on its own side, with no further request to the loader.
            if (e.command == 0x01 && e.offset == 0)
                QFile::resize(path, 1024);
        });
    } else {
        LoaderEmulator::Fault f;
        QVERIFY(LoaderEmulator::parseFault(fault, f));
        emu_->addFault(f);
    }
    makeWidget();
    // Sets the path directly, without the file dialog; a read-only field still accepts setText.
    child<QLineEdit>(widget_.get(), "leFirmareFile")->setText(path);
    press("pbSendFirmware");
    QList<int> got;
    for (const Entry &e : requests())
        got << e.command;
    QCOMPARE(got, commands);
    // Compares only the start of the last line, because the file error continues with a reason.
    QVERIFY2(lines().last().startsWith(lastLine), qPrintable(lines().join('\n')));
    QVERIFY(!emu_->hasInstalledImage());
    QVERIFY(!child<QProgressBar>(widget_.get(), "progressBar")->isVisible());
}

void TestServiceFirmware::fileChecks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty field") << ""
                                 << "Не указан файл прошивки";
    QTest::newRow("missing file") << "missing.signed.img"
                                  << "Не найден файл прошивки";
    QTest::newRow("folder") << "folder.signed.img"
                            << "Не найден файл прошивки";
    // The path exists but is not a regular file, and must be reported like a missing one.
    QTest::newRow("device file") << "/dev/null"
                                 << "Не найден файл прошивки";
    QTest::newRow("unreadable") << "locked.signed.img"
                                << "Ошибка открытия файла: Permission denied";
}

void TestServiceFirmware::fileChecks()
{
    QFETCH(QString, path);
    QFETCH(QString, line);
    // The folder and the locked file are created for every row, as init supplies an empty
    // directory each time.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.signed.img")));
    const QString locked = writeImage(QStringLiteral("locked.signed.img"), "x");
    // An empty permission set removes all access, including the owner's.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // A privileged user can open the file despite its permissions, so the expected error cannot
    // occur; only the "locked" row is skipped.
    if (QFile(locked).open(QIODevice::ReadOnly) && path.startsWith(QLatin1String("locked")))
        QSKIP("the test runs with rights that read any file");
    makeWidget();
    // The empty and the absolute path are used as they are; the other names are placed in the
    // temporary folder.
    const QString full =
        path.isEmpty() || path.startsWith(QLatin1Char('/')) ? path : dir_->filePath(path);
    child<QLineEdit>(widget_.get(), "leFirmareFile")->setText(full);
    press("pbSendFirmware");
    QCOMPARE(lines(), QStringList{line});
    // A file that is turned down must not cause any traffic to the loader.
    QVERIFY(emu_->journal().isEmpty());
}

void TestServiceFirmware::fileDialog()
{
    makeWidget();
    auto *field = child<QLineEdit>(widget_.get(), "leFirmareFile");
    QVERIFY(field->isReadOnly());
    const QString path = writeImage(QStringLiteral("old.signed.img"), "x");
    {
        FileDialogAnswer answer(path);
        press("tbOpenFile");
    }
    QCOMPARE(field->text(), path);
    {
        // An empty path makes the answerer cancel the dialog. The braces matter: with parentheses
        // this line would declare a function.
        FileDialogAnswer cancel{QString()};
        press("tbOpenFile");
        // The caption is filled only when a dialog was seen, so this proves that one opened and
        // was cancelled.
        QVERIFY(!cancel.caption.isEmpty());
    }
    // Cancelling clears the earlier choice instead of keeping it.
    QCOMPARE(field->text(), QString());
}

void TestServiceFirmware::portFailures()
{
    makeWidget();
    auto *port = child<QComboBox>(widget_.get(), "cbPort");
    // Index -1 means no port is chosen, which must give a message of its own and not a system
    // error.
    port->setCurrentIndex(-1);
    press("pbCheckConnection");
    QCOMPARE(lines(), QStringList({"Не указан порт назначения", "Ошибка открытия пота"}));

    // The main window's link holds the port: the loader's port cannot be opened beside it.
    RootWidget window;
    window.show();
    auto *windowPort = child<QComboBox>(&window, "cbPort");
    windowPort->setCurrentIndex(windowPort->findText(link_));
    QTest::mouseClick(child<QPushButton>(&window, "pbOpen"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            // Opening fails once the window's link holds the port. The probe is local, so a
            // successful attempt releases the port again before the next one.
            QSerialPort probe(link_);
            return !probe.open(QIODevice::ReadWrite);
        }(),
        WAIT_MS);
    // The index has been -1 since the first part of the test, so the port is picked again after
    // the list is reloaded.
    press("tbPortsReload");
    port->setCurrentIndex(port->findText(link_));
    const QString path = writeImage(QStringLiteral("fw.signed.img"), "x");
    child<QLineEdit>(widget_.get(), "leFirmareFile")->setText(path);
    // Both buttons need the port and must fail the same way; clearing the text first leaves only
    // the current click's lines.
    for (const char *button : {"pbCheckConnection", "pbSendFirmware"}) {
        child<QTextBrowser>(widget_.get(), "textBrowser")->clear();
        press(button);
        const QStringList got = lines();
        QCOMPARE(got.size(), 2);
        QVERIFY2(got.at(0).startsWith(QStringLiteral("Ошибка открытия порта: "))
                     && got.at(0).size() > int(qstrlen("Ошибка открытия порта: ")),
                 qPrintable(got.at(0)));
        QCOMPARE(got.at(1), QStringLiteral("Ошибка открытия пота"));
    }
    QVERIFY(emu_->journal().isEmpty());
}

void TestServiceFirmware::dialogAndGrab()
{
    // The main window's firmware button runs the widget as the only child of a modal dialog.
    RootWidget window;
    window.show();
    QString seen;
    // The click below stays inside the modal dialog until it closes, so this has to be queued
    // beforehand; it then runs in the dialog's event loop.
    QTimer::singleShot(0, this, [this, &seen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Without a dialog seen stays empty, and the final comparison fails.
        if (!dialog)
            return;
        const QList<FirmwareWidget *> widgets =
            dialog->findChildren<FirmwareWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (widgets.size() == 1) {
            FirmwareWidget *firmware = widgets.first();
            auto *port = child<QComboBox>(firmware, "cbPort");
            port->setCurrentIndex(port->findText(link_));
            QTest::mouseClick(child<QAbstractButton>(firmware, "pbCheckConnection"),
                              Qt::LeftButton);
            // Gives the screenshot a fixed size; the short wait lets the resized dialog lay out
            // and repaint before the grab.
            dialog->resize(932, 518);
            QTest::qWait(20);
            seen =
                firmware->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
            servicetest::saveGrab(dialog, QStringLiteral("servicefirmware.png"));
        }
        // Runs even when the widget was not found, since otherwise the dialog would stay open and
        // the click would never return.
        dialog->reject();
    });
    QTest::mouseClick(child<QPushButton>(&window, "pbFirware"), Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("КОМАНДА ff\nУСПЕШНО!\nLOADER READY"));
}

// The test class is declared in a source file, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(TestServiceFirmware)
#include "tst_servicefirmware.moc"
