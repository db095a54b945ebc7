/*
 * Drives the service tool's window the way a user would and judges it by the requests that reach
 * an emulated register. Before each test or data row, init() makes a new temporary directory,
 * emulator and port link; most tests then call openWindow(), set widgets up and press() a button.
 * The click becomes a request with a numeric code, which requests() reads back, while script()
 * arranges a particular answer beforehand. Helper objects kept on the stack around a click record
 * message boxes and answer file dialogs. catalogueType() and editor() build their widgets directly
 * and open no port.
 */
#include <QtTest>

#include "data/cashier.h"
#include "fr/frwrapper.h"
#include "registeremulator.h"
#include "rootwidget.h"
#include "servicetestsupport.h"
#include "tests/testsupport.h"
#include "utils/loggermanager.h"
#include "widgets/editcashierwidget.h"
#include "widgets/portform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCodec>

using Entry = RegisterEmulator::JournalEntry;
using servicetest::BoxCatcher;
using servicetest::child;
using servicetest::FileDialogAnswer;
using servicetest::saveGrab;
using testsupport::hex;

namespace {

// Upper limit for the polling checks, in milliseconds. A QTRY check returns as soon as its
// condition holds, so a passing test does not spend this time.
const int WAIT_MS = 10000;
// Object names of the permission check boxes. checkedBoxes() reports in this order, so the
// expected lists in the tests must follow it. There are thirteen names, which is the count the
// "super user" row of editor_data() expects, with 8191 = 2^13 - 1 as the stored word.
const char *const PERMISSION_BOXES[] = {"cbReceipts",
                                        "cbReports",
                                        "cbSettings",
                                        "cbFiscalization",
                                        "cbReturnReceipts",
                                        "cbWriteSerial",
                                        "cbCycleOpen",
                                        "cbCycleClose",
                                        "cbCorrections",
                                        "cbReturnCorrections",
                                        "cbOfflineNotifications",
                                        "cbCashiers",
                                        "cbCatalogs"};

// A cashier record of the register, laid out here byte by byte.
QByteArray cashierRecord(int id, quint32 permissions, quint32 pin, const QString &name,
                         const QByteArray &login, const QByteArray &password)
{
    // The whole record is zeroed first, so short texts end in NUL padding and bytes not set below
    // stay zero. Each replace() swaps as many bytes as it inserts, which keeps the size at 345 as
    // long as the text fits its place.
    QByteArray record(345, '\0');
    record[0] = char(id);
    // Both numbers are little-endian: permissions 0x2001 become 01 20 00 00 at offsets 1 to 4, and
    // the PIN takes offsets 5 to 8.
    qToLittleEndian(permissions, record.data() + 1);
    qToLittleEndian(pin, record.data() + 5);
    // The name is stored in code page 866, one byte per character, starting at offset 13. The
    // login begins at 269, so a name of up to 256 characters stays clear of it.
    const QByteArray cp866 = QTextCodec::codecForName("IBM 866")->fromUnicode(name);
    record.replace(13, cp866.size(), cp866);
    record.replace(269, login.size(), login);
    record.replace(301, password.size(), password);
    return record;
}

QStringList checkedBoxes(QWidget *editor)
{
    // The names come out in table order, not in click or layout order, so results can be compared
    // with a literal list.
    QStringList out;
    for (const char *name : PERMISSION_BOXES) {
        if (child<QCheckBox>(editor, name)->isChecked())
            out << QLatin1String(name);
    }
    return out;
}

QImage filled(int width, int height, QColor color)
{
    // A 32-bit format holds the exact colour asked for. That matters to the printing tests, where
    // (1, 1, 1) and true black must stay different.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// The print and catalogue tabs and the cashier editor, in the service tool's window against
// the emulator over a real pseudo-terminal; the emulator's journal is the oracle.
class TestServicePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printCommands_data();
    void printCommands();
    void printFailures_data();
    void printFailures();
    void printImage_data();
    void printImage();
    void imageDialog();
    void readWriteCashier();
    void catalogueAnswers();
    void catalogueType();
    void editor_data();
    void editor();
    void secretsStayOut();
    void grabs();

private:
    void openWindow();
    void press(const char *name);
    QList<QByteArray> requests(quint16 code) const;
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray());
    QString writeImage(const QString &name, const QImage &image) const;
    void seedCashier(const QByteArray &record);

    // Destruction runs from the last member to the first, so even without cleanup() the window
    // would go before the emulator, and the emulator before the directory that holds its link.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RegisterEmulator> emu_;
    std::unique_ptr<RootWidget> window_;
    // Path of the emulator's port link inside dir_. It is also the text looked up in the port list
    // by openWindow().
    QString link_;
};

void TestServicePages::initTestCase()
{
    // Fixes the locale before any widget exists.
    testsupport::useCLocale();
    // Qt can carry a type through a queued connection between threads only once it is registered,
    // so this must happen before the first window talks to its register.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
}

// Runs before every test function and every data row, so no journal, cashier or scripted answer
// passes from one row to the next.
void TestServicePages::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = dir_->filePath(QStringLiteral("ttyFR0"));
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
    // The window's port list takes extra entries from this variable, so it must be set before
    // openWindow() creates the window; otherwise findText() would have no entry for the link.
    qputenv(PortForm::EXTRA_PORTS_VARIABLE, link_.toLocal8Bit());
}

void TestServicePages::cleanup()
{
    // The order matters: the window holds the port open, the emulator serves that port, and the
    // directory contains the link. Each is released before the thing it depends on.
    window_.reset();
    emu_.reset();
    dir_.reset();
    qunsetenv(PortForm::EXTRA_PORTS_VARIABLE);
}

// Shows the window, selects the emulator's link and clicks the open button. It does not wait for
// the port to be open; press() does that indirectly by waiting until its button is enabled. A
// failed check in here returns from this helper only, and the calling test carries on with the
// failure recorded.
void TestServicePages::openWindow()
{
    window_ = std::make_unique<RootWidget>();
    window_->resize(1054, 760);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto *port = child<QComboBox>(window_.get(), "cbPort");
    port->setCurrentIndex(port->findText(link_));
    QTest::mouseClick(child<QPushButton>(window_.get(), "pbOpen"), Qt::LeftButton);
}

// Clicks a button by object name, wherever it sits. The tab containing it is brought to the front
// first, because a widget on a hidden tab is not visible and the wait below would run out. A
// button outside the tab widget leaves the current tab as it is.
void TestServicePages::press(const char *name)
{
    QAbstractButton *button = child<QAbstractButton>(window_.get(), name);
    auto *tabs = child<QTabWidget>(window_.get(), "tabWidget");
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(button))
            tabs->setCurrentIndex(i);
    }
    // The wait covers the time in which the port is still opening or an earlier command keeps the
    // button disabled.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && button->isVisible(), WAIT_MS);
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<QByteArray> TestServicePages::requests(quint16 code) const
{
    return servicetest::requests(*emu_, code);
}

// Sets the answer for a coming request with this code: a result, zero meaning success, and
// optional data. One call covers one request; catalogueAnswers() relies on this when a write fails
// as scripted and the next one succeeds.
void TestServicePages::script(quint16 code, quint16 result, const QByteArray &data)
{
    servicetest::script(*emu_, code, result, data);
}

QString TestServicePages::writeImage(const QString &name, const QImage &image) const
{
    const QString path = dir_->filePath(name);
    // QVERIFY expands to a plain return and cannot be used in a function that returns a value, so
    // a failed save aborts the run instead.
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Puts a record into the emulator under the number in its first byte, replacing one already there.
// The state is taken as a copy, changed and set back, so the other cashiers stay. It works before
// or after the window opens, since a read is answered from the state of that moment.
void TestServicePages::seedCashier(const QByteArray &record)
{
    EmuState state = emu_->state();
    state.cashiers.insert(quint8(record.at(0)), record);
    emu_->setState(state);
}

void TestServicePages::printCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("justify");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    // Expected data is four bytes of settings followed by the text. The second byte is the
    // alignment and the fourth holds flags: 0x19 = 0x10 + 0x08 + 0x01 for three boxes. The cut box
    // accounts for 0x10, as the QR row and printImage_data() also show.
    QTest::newRow("text bold double cut")
        << "pbPrintLine"
        << "leText"
        << "A" << 0 << QStringList{"cbBold", "cbDouble", "cbCut"} << 0x1C3 << hex("00 00 00 19 41");
    // Alignment 2 lands in the second byte and the inverted flag is 0x04. The three letters go out
    // in code page 866 as 97 a5 aa, one byte each.
    QTest::newRow("text inverted right, Cyrillic")
        << "pbPrintLine"
        << "leText"
        << "Чек" << 2 << QStringList{"cbInvert"} << 0x1C3 << hex("00 02 00 04 97 a5 aa");
    // A QR code has a single settings byte that joins both values: 0x10 for the cut and 1 for the
    // alignment give 0x11. The text follows as 78.
    QTest::newRow("qr centred cut") << "pbPrintQr"
                                    << "leQr"
                                    << "x" << 1 << QStringList{"cbCut"} << 0x1C8 << hex("11 78");
    QTest::newRow("barcode") << "pbBarcode"
                             << "leBarcode"
                             << "123" << 2 << QStringList() << 0x1C7 << hex("00 02 31 32 33");
    QTest::newRow("raw command typed") << "pbSendPrinterCmd"
                                       << "leCmd"
                                       << "1b40" << 0 << QStringList() << 0x1C4 << hex("1B 40");
    // Typed keys pass the field's validator one at a time. The "x" and the blank are refused,
    // "1b40" remains, and the two bytes 1B 40 are sent.
    QTest::newRow("raw command with a refused key")
        << "pbSendPrinterCmd"
        << "leCmd"
        << "1bx4 0" << 0 << QStringList() << 0x1C4 << hex("1B 40");
    // The leading "=" is a mark for printCommands() and never reaches the field. The text gets in
    // with its blank, "x" and tab, so they have to be dropped when the command is built.
    QTest::newRow("raw command pasted with blanks and a stray letter")
        << "pbSendPrinterCmd"
        << "leCmd"
        << "=1b 4x0\t" << 0 << QStringList() << 0x1C4 << hex("1B 40");
    // An empty field still sends the command, with no data.
    QTest::newRow("raw command empty") << "pbSendPrinterCmd"
                                       << "leCmd"
                                       << "" << 0 << QStringList() << 0x1C4 << QByteArray();
    QTest::newRow("cut") << "pbPrinterCUt"
                         << ""
                         << "" << 0 << QStringList() << 0x1C5 << QByteArray();
}

void TestServicePages::printCommands()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, justify);
    QFETCH(QStringList, checked);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    // The window must exist before any widget can be looked up. Everything is set before the
    // click, because the request is built from the widgets' state at that time.
    openWindow();
    child<QComboBox>(window_.get(), "cbJustify")->setCurrentIndex(justify);
    for (const QString &box : checked)
        child<QCheckBox>(window_.get(), qPrintable(box))->setChecked(true);
    if (!field.isEmpty()) {
        auto *edit = child<QLineEdit>(window_.get(), qPrintable(field));
        edit->setFocus();
        // "=" sets the text as a paste does, past the validator's key checks. Key events
        // carry Latin characters only; other text goes in as typed text does.
        if (typed.startsWith(QLatin1Char('=')))
            edit->setText(typed.mid(1));
        // Latin text is typed key by key so that the validator sees every key. A text with "=" is
        // never typed here, since setText() has already placed it.
        bool latin = !typed.startsWith(QLatin1Char('='));
        for (QChar c : typed)
            latin = latin && c.unicode() < 0x80;
        if (latin)
            QTest::keyClicks(edit, typed);
        else if (!typed.startsWith(QLatin1Char('=')))
            edit->insert(typed);
    }
    BoxCatcher boxes;
    press(qPrintable(button));
    // Waiting for the request in the emulator's journal, rather than for a change in the window,
    // proves that it crossed the port.
    QTRY_COMPARE_WITH_TIMEOUT(requests(quint16(code)).size(), 1, WAIT_MS);
    QCOMPARE(requests(quint16(code)).first().toHex(' '), data.toHex(' '));
    // A box for a failed answer would come after the request has been logged. The short wait gives
    // it time to appear before the list is checked for being empty.
    QTest::qWait(50);
    QVERIFY(boxes.boxes.isEmpty());
    // The frame shows in the log pane.
    const QString pane = child<QTextBrowser>(window_.get(), "tbLog")->toPlainText();
    // The code travels low byte first, so 0x1C3 is looked for as "c3 01". Rows of the dump are
    // joined beforehand, so the pair is found even when a row ends between the two bytes.
    QVERIFY2(testsupport::joinedHexRows({pane}).contains(
                 QString::fromLatin1(QByteArray(1, char(code & 0xFF)).toHex() + " "
                                     + QByteArray(1, char(code >> 8)).toHex())),
             qPrintable(pane));
}

// The expected box text is the title, " / " and the message, compared exactly. Doubled blanks,
// letter case and spelling count, so a change to the window's wording has to be made here too.
void TestServicePages::printFailures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("box");
    QTest::newRow("text") << "pbPrintLine" << 0x1C3 << "Печать строки /  ОШибка печати строки";
    QTest::newRow("cut") << "pbPrinterCUt" << 0x1C5 << "Обрезать ленту /  ОШибка обрезки";
    QTest::newRow("raw") << "pbSendPrinterCmd" << 0x1C4
                         << "Команда принтеру /  Ошибка отправки команды принеру";
    QTest::newRow("qr") << "pbPrintQr" << 0x1C8 << "Печать Qr кода /  ОШибка печати Qr кода";
    QTest::newRow("barcode") << "pbBarcode" << 0x1C7
                             << "Печать штрихкода /  ОШибка печати штрихкода";
}

void TestServicePages::printFailures()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(QString, box);
    openWindow();
    // The failure must be scripted before the click, or the emulator could answer with success
    // first. The fields stay empty in these rows, which is enough for the command to be sent.
    script(quint16(code), 0x0235);
    BoxCatcher boxes;
    press(qPrintable(button));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.first(), box);
    QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
}

// "head" is the start of the request: width and height as little-endian 16-bit values, then the
// cut flag. 80 01 A6 00 10 reads as 384 by 166 with a cut. An empty head means that nothing may be
// sent. The bitmap may take at most 8000 bytes, and the sizes are chosen around that limit.
void TestServicePages::printImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("shownWidth");
    // The largest full-width picture that fits: 384 dots are 48 bytes a row, and 48 x 166 = 7968.
    QTest::newRow("384 x 166 black")
        << filled(384, 166, Qt::black) << true << hex("80 01 A6 00 10") << 384;
    // One row more gives 48 x 167 = 8016, over the limit. The picture shrinks to three quarters,
    // 288 x 125, which needs 36 x 125 = 4500 bytes.
    QTest::newRow("384 x 167 reduced once")
        << filled(384, 167, Qt::black) << false << hex("20 01 7D 00 00") << 288;
    // A wide picture is first brought to 384 dots: 400 x 384 / 1000 = 153.6, rounded to 154 (9A).
    // Then 48 x 154 = 7392 fits without further reducing.
    QTest::newRow("1000 x 400 colour")
        << filled(1000, 400, QColor(200, 40, 40)) << false << hex("80 01 9A 00 00") << 384;
    // The right half is (1, 1, 1), almost black. It must come out blank, which shows that a dot is
    // set for exact black only.
    QImage half = filled(300, 10, QColor(1, 1, 1));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 150; ++x)
            half.setPixelColor(x, y, Qt::black);
    }
    QTest::newRow("300 wide, exact black only") << half << false << hex("2C 01 0A 00 00") << 300;
    // A row takes at least 4 bytes, so 10000 rows need 40000. Reducing narrows the picture down to
    // a width of 1 and it still does not fit, so the print fails before a request is made.
    QTest::newRow("4 x 10000 too tall")
        << filled(4, 10000, Qt::black) << false << QByteArray() << 1;
}

void TestServicePages::printImage()
{
    QFETCH(QImage, image);
    QFETCH(bool, cut);
    QFETCH(QByteArray, head);
    QFETCH(int, shownWidth);
    openWindow();
    child<QCheckBox>(window_.get(), "cbCut")->setChecked(cut);
    const QString path = writeImage(QStringLiteral("picture.png"), image);
    {
        // The answer has to be in place before the click that opens the dialog, and its scope ends
        // before the printing starts.
        FileDialogAnswer answer(path);
        press("pbLoadImage");
        QCOMPARE(answer.caption, QStringLiteral("Загрузка картинки"));
        QCOMPARE(answer.filters, QStringList{"Изображения (*.png *.jpg *.bmp)"});
    }
    auto *shown = child<QLabel>(window_.get(), "lImage");
    QVERIFY(!shown->pixmap().isNull());
    BoxCatcher boxes;
    press("pbPrintImage");
    // The failure here comes from the window itself: the box appears although no 0x1C6 request was
    // made. The label keeps the last reduced picture.
    if (head.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
        QCOMPARE(boxes.boxes.first(), QStringLiteral("Печать картинки /  ОШибка печати картинки"));
        QVERIFY(requests(0x1C6).isEmpty());
        QCOMPARE(shown->pixmap().width(), shownWidth);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x1C6).size(), 1, WAIT_MS);
    const QByteArray data = requests(0x1C6).first();
    QCOMPARE(data.left(5).toHex(' '), head.toHex(' '));
    const int width = qFromLittleEndian<quint16>(data.constData());
    const int height = qFromLittleEndian<quint16>(data.constData() + 2);
    // Rows are padded to whole 32-bit words. For 300 dots: 331 / 32 = 10 words, so 40 bytes,
    // although 38 would hold the dots.
    const int stride = (width + 31) / 32 * 4;
    QCOMPARE(data.size() - 5, stride * height);
    QVERIFY(data.size() - 5 <= 8000);
    QCOMPARE(shown->pixmap().width(), shownWidth);
    const QByteArray bitmap = data.mid(5);
    // 384 is a multiple of 32, so there is no padding and every one of the 48 x 166 bytes is FF: a
    // set bit is a black dot.
    if (image.width() == 384 && image.height() == 166)
        QCOMPARE(bitmap, QByteArray(7968, '\xFF'));
    if (image.width() == 300) {
        // Dots 0 to 149 of every row: 18 bytes and 6 dots; nothing past them.
        const QByteArray row = QByteArray(18, '\xFF') + hex("FC") + QByteArray(stride - 19, '\0');
        QCOMPARE(bitmap.left(stride).toHex(), row.toHex());
    }
    if (image.width() == 1000) {
        // Dithered: some dots set, not all.
        QVERIFY(bitmap.count('\0') < bitmap.size());
        QVERIFY(bitmap.count('\xFF') < bitmap.size());
    }
    // The emulator's own print journal confirms that it took the picture with the size from the
    // header.
    QCOMPARE(emu_->device().printJournal.last(),
             QStringLiteral("image:%1x%2").arg(width).arg(height));
    // A second print sends the same bitmap, without reducing again.
    press("pbPrintImage");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x1C6).size(), 2, WAIT_MS);
    QCOMPARE(requests(0x1C6).at(1), data);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestServicePages::imageDialog()
{
    // A cancelled dialog keeps the picture shown but clears the one held: nothing prints.
    openWindow();
    const QString path = writeImage(QStringLiteral("picture.png"), filled(40, 40, Qt::black));
    {
        FileDialogAnswer answer(path);
        press("pbLoadImage");
    }
    {
        FileDialogAnswer cancel{QString()};
        press("pbLoadImage");
    }
    QVERIFY(!child<QLabel>(window_.get(), "lImage")->pixmap().isNull());
    press("pbPrintImage");
    // The cut is a marker. Once its request has arrived, the earlier click on the image button has
    // been handled too, so an empty list of 0x1C6 requests means that none was sent, not that it
    // is still on its way.
    press("pbPrinterCUt");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x1C5).size(), 1, WAIT_MS);
    QVERIFY(requests(0x1C6).isEmpty());
    // Tab appends a tab character and sends nothing.
    QTest::keyClicks(child<QLineEdit>(window_.get(), "leText"), "a");
    press("pbTab");
    QCOMPARE(child<QLineEdit>(window_.get(), "leText")->text(), QStringLiteral("a\t"));
}

// Reads a cashier into the editor, writes it back and compares all 345 bytes. The seeded word
// 0x2001 has bit 13 set, which no check box shows, so the comparison also proves that such a bit
// survives the trip.
void TestServicePages::readWriteCashier()
{
    const QByteArray record =
        cashierRecord(3, 0x2001, 1234, QStringLiteral("Иванов"), "kassa", QByteArray());
    seedCashier(record);
    openWindow();
    auto *type = child<QComboBox>(window_.get(), "cbCatalogType");
    type->setCurrentIndex(1);
    // The name "sbNumber" is used twice, on the catalogue tab and in the cashier editor. Searching
    // direct children of the tab only gives the tab's own; value(0) yields null when there is
    // none.
    auto *tabNumber =
        window_->findChild<QWidget *>(QStringLiteral("tabCatalogs"))
            ->findChildren<QSpinBox *>(QStringLiteral("sbNumber"), Qt::FindDirectChildrenOnly)
            .value(0);
    QVERIFY(tabNumber);
    tabNumber->setValue(3);
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x101).size(), 1, WAIT_MS);
    // The last two bytes come from the widgets: catalogue type 1 and cashier number 3.
    QCOMPARE(requests(0x101).first().toHex(' '), QByteArray("14 3a 00 00 00 01 03"));
    auto *editor = child<EditCashierWidget>(window_.get(), "pageCashier");
    QTRY_COMPARE_WITH_TIMEOUT(child<QSpinBox>(editor, "sbNumber")->value(), 3, WAIT_MS);
    QCOMPARE(child<QStackedWidget>(window_.get(), "stackedWidget")->currentWidget(), editor);
    QCOMPARE(checkedBoxes(editor), QStringList{"cbReceipts"});
    QCOMPARE(child<QLineEdit>(editor, "leName")->text(), QStringLiteral("Иванов"));
    QCOMPARE(child<QLineEdit>(editor, "leLogin")->text(), QStringLiteral("kassa"));

    // Written back unchanged, with the tab's number elsewhere: the record is the one read.
    tabNumber->setValue(5);
    BoxCatcher boxes;
    press("pbWrite");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.first(), QStringLiteral("Запись данных в справочник / Успешно!"));
    QCOMPARE(boxes.icons.first(), QMessageBox::Information);
    const QByteArray written = requests(0x102).value(0);
    // A write starts with the same six bytes as a read, ending in the type. The number is not sent
    // separately, because it is the first byte of the record: 03, then 0x2001 as 01 20 00 00.
    QCOMPARE(written.left(6).toHex(' '), QByteArray("14 3a 00 00 00 01"));
    QCOMPARE(written.size(), 6 + 345);
    QCOMPARE(written.mid(6, 5).toHex(' '), QByteArray("03 01 20 00 00"));
    QCOMPARE(written.mid(6).toHex(), record.toHex());
    QCOMPARE(emu_->state().cashiers.value(3).toHex(), record.toHex());
    tabNumber->setValue(3);
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x101).size(), 2, WAIT_MS);
    QCOMPARE(child<QSpinBox>(editor, "sbNumber")->value(), 3);
    QCOMPARE(checkedBoxes(editor), QStringList{"cbReceipts"});

    // The editor's number decides which cashier is written.
    child<QSpinBox>(editor, "sbNumber")->setValue(2);
    press("pbWrite");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x102).size(), 2, WAIT_MS);
    QCOMPARE(quint8(requests(0x102).at(1).at(6)), quint8(2));
}

void TestServicePages::catalogueAnswers()
{
    openWindow();
    child<QComboBox>(window_.get(), "cbCatalogType")->setCurrentIndex(1);
    auto *editor = child<EditCashierWidget>(window_.get(), "pageCashier");
    // The tab's number is still 1, for which the emulator has a cashier of its own. Loading that
    // name first makes the later change to an empty one visible.
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(editor, "leName")->text(),
                              QStringLiteral("cashier1"), WAIT_MS);
    // A 10-byte answer is no record: the editor shows an empty cashier.
    script(0x101, 0, QByteArray(10, '\x07'));
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(editor, "leName")->text(), QString(), WAIT_MS);
    QCOMPARE(child<QSpinBox>(editor, "sbNumber")->value(), 1);
    QCOMPARE(child<QSpinBox>(editor, "sbPin")->value(), 0);
    QCOMPARE(child<QLineEdit>(editor, "leLogin")->text(), QString());
    QCOMPARE(child<QLineEdit>(editor, "lePassword")->text(), QString());
    QCOMPARE(child<QLineEdit>(editor, "leInn")->text(), QString());
    QCOMPARE(checkedBoxes(editor), QStringList());

    // A failed read leaves the editor alone; failed and plain writes give their boxes.
    child<QLineEdit>(editor, "leName")->setText(QStringLiteral("kept"));
    BoxCatcher boxes;
    script(0x101, 0x508);
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0),
             QStringLiteral("Чтение данных из справочника / Ошибка чтения данных"));
    QCOMPARE(child<QLineEdit>(editor, "leName")->text(), QStringLiteral("kept"));
    script(0x102, 0x0235);
    press("pbWrite");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 2, WAIT_MS);
    QCOMPARE(boxes.boxes.at(1),
             QStringLiteral("Запись данных в справочник / Ошибка записи данных"));
    QCOMPARE(boxes.icons.at(1), QMessageBox::Critical);
    // The scripted failure was used up by the previous write, so this one succeeds. With type 0
    // the request ends after the type byte and carries no record.
    child<QComboBox>(window_.get(), "cbCatalogType")->setCurrentIndex(0);
    press("pbWrite");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 3, WAIT_MS);
    QCOMPARE(boxes.boxes.at(2), QStringLiteral("Запись данных в справочник / Успешно!"));
    QCOMPARE(requests(0x102).last().toHex(' '), QByteArray("14 3a 00 00 00 00"));
    press("pbRead");
    // This is the fourth read: the cashier, the short answer, the failed one and this. A
    // successful read brings up no box, so the count must still be three after the wait.
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x101).size(), 4, WAIT_MS);
    QTest::qWait(50);
    QCOMPARE(boxes.boxes.size(), 3);
}

void TestServicePages::catalogueType()
{
    RootWidget window;
    auto *type = child<QComboBox>(&window, "cbCatalogType");
    auto *tab = window.findChild<QWidget *>(QStringLiteral("tabCatalogs"));
    auto *number =
        tab->findChildren<QSpinBox *>(QStringLiteral("sbNumber"), Qt::FindDirectChildrenOnly)
            .value(0);
    auto *stack = child<QStackedWidget>(&window, "stackedWidget");
    QCOMPARE(number->minimum(), 1);
    QCOMPARE(number->maximum(), 99);
    QCOMPARE(stack->currentIndex(), 0);
    // 50 is valid for type 0 but not for type 1. Lowering the maximum to 20 makes the spin box
    // pull its value down by itself.
    number->setValue(50);
    type->setCurrentIndex(1);
    QCOMPARE(number->maximum(), 20);
    QCOMPARE(number->value(), 20);
    QCOMPARE(stack->currentIndex(), 1);
    type->setCurrentIndex(0);
    // Going back to type 0 switches the page but does not raise the maximum again.
    QCOMPARE(number->maximum(), 20);
    QCOMPARE(stack->currentIndex(), 0);
}

// "shownId" is the number after the spin box has limited it to 1 to 20, "boxes" the count of
// checked boxes, "taken" the permission word stored in the record, and "shownName" the length of
// the name, which is cut at 255.
void TestServicePages::editor_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<quint32>("permissions");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shownId");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<quint32>("taken");
    QTest::addColumn<int>("shownName");
    QTest::newRow("super user") << 20 << 0u << "su" << 20 << 13 << 8191u << 2;
    QTest::newRow("high bit kept") << 3 << 0x2001u << "x" << 3 << 1 << 0x2001u << 1;
    QTest::newRow("number above range") << 35 << 2u << "x" << 20 << 1 << 2u << 1;
    QTest::newRow("default cashier") << 0 << 0u << "" << 1 << 0 << 0u << 0;
    QTest::newRow("long name") << 4 << 0u << QString(300, QLatin1Char('n')) << 4 << 0 << 0u << 255;
}

void TestServicePages::editor()
{
    QFETCH(int, id);
    QFETCH(quint32, permissions);
    QFETCH(QString, name);
    QFETCH(int, shownId);
    QFETCH(int, boxes);
    QFETCH(quint32, taken);
    QFETCH(int, shownName);
    Cashier cashier;
    cashier.setId(id);
    // The server id and the INN are not what the rows vary. They are set so that the test can see
    // them come back out of the editor unchanged.
    cashier.setServerId(77);
    cashier.setPermissions(Cashier::Permissions(permissions));
    cashier.setName(name);
    cashier.setInn(QStringLiteral("7707083893"));
    EditCashierWidget editor;
    editor.setCashier(cashier);
    QCOMPARE(child<QSpinBox>(&editor, "sbNumber")->value(), shownId);
    QCOMPARE(checkedBoxes(&editor).size(), boxes);
    QCOMPARE(child<QLineEdit>(&editor, "leName")->text().size(), shownName);
    QCOMPARE(child<QLineEdit>(&editor, "leInn")->text(), QStringLiteral("7707083893"));
    const Cashier back = editor.cashier();
    QCOMPARE(back.id(), shownId);
    // The stored word itself: the super user's boxes are all checked and stored so. A number
    // brought down to 20 makes the super user, who reports every permission.
    QCOMPARE(qFromLittleEndian<quint32>(back.toCatalogRecord().constData() + 1), taken);
    QCOMPARE(quint32(back.permissions()), back.hasAllPermissions() ? 8191u : taken);
    QCOMPARE(back.serverId(), 77);
    QCOMPARE(back.inn(), QStringLiteral("7707083893"));
}

// Moves a cashier with a known PIN and password through a read and a write, then searches
// everything visible or logged for them. The record must still arrive complete at the register, so
// hiding the values may not change what is sent.
void TestServicePages::secretsStayOut()
{
    // The log files live in the test's own directory and vanish with it. Logging starts before the
    // window opens, so the traffic of the whole test is captured.
    const QString logs = dir_->filePath(QStringLiteral("logs"));
    // As the program sets its log up.
    LoggerManager::setDebugOuts(LoggerManager::DebugOuts(3));
    LoggerManager::setKeepLogHandlers(true);
    LoggerManager::initLog(logs, 5, false, QtDebugMsg);
    const QByteArray record =
        cashierRecord(7, 1, 0x0BADF00D, QStringLiteral("Петрова"), "p7", "Zq7Kp3");
    seedCashier(record);
    openWindow();
    child<QComboBox>(window_.get(), "cbCatalogType")->setCurrentIndex(1);
    auto *tab = window_->findChild<QWidget *>(QStringLiteral("tabCatalogs"));
    tab->findChildren<QSpinBox *>(QStringLiteral("sbNumber"), Qt::FindDirectChildrenOnly)
        .value(0)
        ->setValue(7);
    auto *editor = child<EditCashierWidget>(window_.get(), "pageCashier");
    press("pbRead");
    QTRY_COMPARE_WITH_TIMEOUT(child<QSpinBox>(editor, "sbPin")->value(), 0x0BADF00D, WAIT_MS);
    // Masked on the screen: the spin box's digits and the password show as bullets.
    auto *password = child<QLineEdit>(editor, "lePassword");
    QCOMPARE(password->text(), QStringLiteral("Zq7Kp3"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(password->displayText() != password->text());
    auto *pinEdit = child<QSpinBox>(editor, "sbPin")->findChild<QLineEdit *>();
    QCOMPARE(pinEdit->echoMode(), QLineEdit::Password);
    // 195948557 is 0x0BADF00D in decimal, the form in which the spin box would show the PIN.
    QVERIFY(!pinEdit->displayText().contains(QStringLiteral("195948557")));
    BoxCatcher boxes;
    press("pbWrite");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(requests(0x102).value(0).mid(6).toHex(), record.toHex());
    QCOMPARE(emu_->state().cashiers.value(7).toHex(), record.toHex());

    const QString pane = child<QTextBrowser>(window_.get(), "tbLog")->toPlainText();
    // The read's code 0x101 must appear in the pane. Without this, an empty pane would pass the
    // searches below and prove nothing.
    QVERIFY(pane.contains(QStringLiteral("01 01")));
    // The log is released before its files are read back, so the search runs on finished files.
    LoggerManager::releaseLog();
    QString logText;
    for (const QFileInfo &file : QDir(logs).entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        logText += QString::fromUtf8(f.readAll());
    }
    QVERIFY2(logText.contains(QStringLiteral("REQUEST")), qPrintable(logText.left(2000)));
    for (const QString &text : {pane, logText}) {
        // Each text is searched as it stands and with its hex rows joined, so that a value split
        // between two rows is found too. The PIN is looked for as its little-endian bytes, the
        // password both as text and as hex.
        for (const QString &dump : {text, testsupport::joinedHexRows({text})}) {
            QVERIFY(!dump.contains(QStringLiteral("0d f0 ad 0b"), Qt::CaseInsensitive));
            QVERIFY(!dump.contains(QStringLiteral("Zq7Kp3")));
            QVERIFY(!dump.contains(QStringLiteral("5a 71 37 4b 70 33"), Qt::CaseInsensitive));
        }
    }
    for (QWidget *w : editor->findChildren<QWidget *>())
        QVERIFY(!w->toolTip().contains(QStringLiteral("Zq7Kp3")));
}

// Saves pictures of the two tabs for viewing. Apart from the waits, it checks only that the grabs
// could be saved.
void TestServicePages::grabs()
{
    openWindow();
    auto *tabs = child<QTabWidget>(window_.get(), "tabWidget");
    const QString path = writeImage(QStringLiteral("picture.png"), [] {
        QImage image = filled(300, 120, Qt::white);
        for (int y = 20; y < 100; ++y) {
            for (int x = 20; x < 280; ++x) {
                // Squares of 20 dots, black where the sum of column and row is even: at (20, 20) 1
                // + 1 = 2 is black, at (40, 20) 2 + 1 = 3 stays white. A white margin of 20 dots
                // remains.
                if ((x / 20 + y / 20) % 2 == 0)
                    image.setPixelColor(x, y, Qt::black);
            }
        }
        return image;
    }());
    {
        FileDialogAnswer answer(path);
        press("pbLoadImage");
    }
    child<QLineEdit>(window_.get(), "leText")->setText(QStringLiteral("Проверка печати"));
    QTest::keyClicks(child<QLineEdit>(window_.get(), "leCmd"), QStringLiteral("1b40"));
    tabs->setCurrentWidget(window_->findChild<QWidget *>(QStringLiteral("tabPrint")));
    // Runs the event loop briefly so that the tab is repainted before the grab.
    QTest::qWait(20);
    QVERIFY(saveGrab(window_.get(), QStringLiteral("servicepages-print.png")));

    // The permissions combine to 0x2843, bits 0, 1, 6, 11 and 13, so the picture shows both
    // checked and clear boxes.
    seedCashier(cashierRecord(3, 0x2001 | 0x0842, 1234, QStringLiteral("Иванов Иван Иванович"),
                              "kassa", "secret"));
    child<QComboBox>(window_.get(), "cbCatalogType")->setCurrentIndex(1);
    window_->findChild<QWidget *>(QStringLiteral("tabCatalogs"))
        ->findChildren<QSpinBox *>(QStringLiteral("sbNumber"), Qt::FindDirectChildrenOnly)
        .value(0)
        ->setValue(3);
    press("pbRead");
    auto *editor = child<EditCashierWidget>(window_.get(), "pageCashier");
    QTRY_COMPARE_WITH_TIMEOUT(child<QSpinBox>(editor, "sbNumber")->value(), 3, WAIT_MS);
    // Set after the read has arrived, since loading a cashier fills this field again.
    child<QLineEdit>(editor, "leInn")->setText(QStringLiteral("770708389301"));
    QTest::qWait(20);
    QVERIFY(saveGrab(window_.get(), QStringLiteral("servicepages-catalogs.png")));
}

// The tests use widgets, so this main creates a QApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestServicePages)
#include "tst_servicepages.moc"
