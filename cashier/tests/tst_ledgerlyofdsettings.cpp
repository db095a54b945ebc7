// The OFD settings wrapper and dialog against the scripted daemon: the first load and its
// signals, a known operator's INN filling the record, the save with the answer taken back, the
// server boxes, refusals and the busy state.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "data/ofdsettings.h"
#include "support/handlerrecorder.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/ofdrecord.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/ofdsettingsdialog.h"
#include "widgets/serverconfigbox.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/ofdsettingswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

using ledgerlytest::click;
using ledgerlytest::HandlerEventLog;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::typeInto;

// The scripted daemon is given its answers by method and path, so these two must match what the
// wrapper requests. loads() and apply() also pick their requests out of the daemon's list by
// comparing with them.
const QString LOAD = QStringLiteral("/api350/v1/loadofdcfg.json");
const QString SAVE = QStringLiteral("/api350/v1/saveofdcfg.json");
const QString BOX_TITLE = QStringLiteral("Настройка связи с ОФД");
// The operator of the table with all three servers of its own.
const QString KNOWN_INN = QStringLiteral("7714731464");
// The event log is compared as one joined string, so the order here is part of what is checked.
// innChanged is left out because its place differs: after a load it follows these names directly,
// while after setInn() it comes last, behind "reloaded".
const QString FIELD_SIGNALS = QStringLiteral(
    "addressChanged|portChanged|dnsChanged|queryIntervalChanged|urlChanged|nameChanged|"
    "shortNameChanged|labelsAddressChanged|labelsPortChanged|keysAddressChanged|"
    "keysPortChanged|testTimeoutChanged|keysTimeoutChanged");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A success carries result 0 and the record under "data". The refusals in failedSave() and
// failedLoad() are built with json() instead, with a non-zero result and a "descr" text.
QByteArray okAnswer(const QVariantMap &data)
{
    return json({{"result", 0}, {"data", QJsonObject::fromVariantMap(data)}});
}

// A saved record on loopback, as the daemon keeps it.
QVariantMap loopbackRecord()
{
    // Starting from the operator's row keeps its INN and names, and the setters below then replace
    // the servers. The record therefore has a known INN but differs from the table, which lets
    // defaults() tell a loaded record from a restored row.
    OfdSettings settings = OfdSettings::SUPPORTED_OFD.value(KNOWN_INN);
    settings.setAddress(QStringLiteral("127.0.0.1"));
    // The three ports differ, and so do the three time-outs, so a value landing in the wrong box
    // changes the strings that boxes() returns.
    settings.setPort(7001);
    settings.setQueryInterval(15000);
    settings.setLabelsAddress(QStringLiteral("127.0.0.1"));
    settings.setLabelsPort(7002);
    settings.setTestTimeout(4000);
    settings.setKeysAddress(QStringLiteral("127.0.0.1"));
    settings.setKeysPort(7003);
    settings.setKeysTimeout(40000);
    return settings.toMap();
}

// Host, port and time-out of the three boxes, in their order.
QStringList boxes(QWidget *dialog)
{
    QStringList out;
    for (const char *name : {"gbOfd", "gbOism", "gbOkp"}) {
        auto *box = dialog->findChild<ServerConfigBox *>(QString::fromLatin1(name));
        out << QStringLiteral("%1:%2/%3").arg(box->host()).arg(box->port()).arg(box->timeout());
    }
    return out;
}

QStringList boxesOf(const OfdSettings &s)
{
    // This is the mapping the dialog has to follow, in the order of boxes(): the first box shows
    // the query interval as its time-out, the labels server goes with testTimeout and the keys
    // server with keysTimeout.
    return {
        QStringLiteral("%1:%2/%3").arg(s.address()).arg(s.port()).arg(s.queryInterval()),
        QStringLiteral("%1:%2/%3").arg(s.labelsAddress()).arg(s.labelsPort()).arg(s.testTimeout()),
        QStringLiteral("%1:%2/%3").arg(s.keysAddress()).arg(s.keysPort()).arg(s.keysTimeout())};
}

QLineEdit *innField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("leOfdInn"));
}

} // namespace

// The test functions share one daemon and one logged-in cashier. Requests pile up in the daemon
// over the whole run, so a test that counts them notes the list size first and looks at what came
// after.
class TestLedgerlyOfdSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void wrapperLoads();
    void setInn_data();
    void setInn();
    void setters();
    void failedSave();
    void dialogLoads();
    void typedInn();
    void defaults();
    void apply();
    void failedLoad();

private:
    // Counts the load requests from index "from" on, skipping those to other paths.
    int loads(int from) const;
    FakeDaemon daemon_;
};

void TestLedgerlyOfdSettings::initTestCase()
{
    testsupport::useCLocale();
    // Qt's test mode points the standard paths at separate test locations, so settings written
    // during the run do not touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
    ledgerlytest::useProgramNames();
    initLedgerlyResources();
    // The daemon has to be running before its port is read on the next line.
    QVERIFY(daemon_.start());
    clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon_.port());
    Cashier su;
    su.setId(20);
    su.setLogin(QStringLiteral("su"));
    su.setName(QStringLiteral("СИС. АДМИН"));
    // wrapperLoads() expects this login and password in the Authorization header, so a change here
    // has to be repeated there.
    su.setPassword(QStringLiteral("su-secret-7"));
    SessionWrapper::setCashier(su);
}

// QTest calls this before each test function and each data row. It puts back the good load answer
// after tests that replace it, such as typedInn() and failedLoad(). The answer to a save is not
// reset, so a test that saves sets its own.
void TestLedgerlyOfdSettings::init()
{
    daemon_.setAnswer("GET", LOAD, 200, okAnswer(loopbackRecord()));
}

int TestLedgerlyOfdSettings::loads(int from) const
{
    int count = 0;
    const QList<FakeDaemon::Request> all = daemon_.requests();
    for (int i = from; i < all.size(); ++i)
        count += all.at(i).path == LOAD ? 1 : 0;
    return count;
}

void TestLedgerlyOfdSettings::wrapperLoads()
{
    const int from = daemon_.requests().size();
    OfdSettingsWrapper wrapper(nullptr);
    // Attached before the event loop turns, so the log also catches the first "busy" of the
    // delayed load.
    HandlerEventLog log(&wrapper);
    // Nothing at construction; the load a moment later, busy first.
    QCOMPARE(daemon_.requests().size(), from);
    // The waiting macro runs the event loop, and the delayed load needs that to start. "reloaded"
    // is the last event of a load, so once it is logged the rest of the sequence is there too.
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    // "idle" comes before the field signals: the wrapper is no longer busy when listeners hear of
    // the new values.
    QCOMPARE(log.joined(), QStringLiteral("busy|idle|") + FIELD_SIGNALS
                               + QStringLiteral("|innChanged|innEnabledChanged|reloaded"));
    const QList<FakeDaemon::Request> sent = daemon_.requests().mid(from);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    QCOMPARE(sent.first().header("Authorization"),
             "Basic " + QByteArray("su:su-secret-7").toBase64());
    // Compares the whole record read back through the wrapper's getters, so a field lost between
    // the answer and a getter shows up here.
    QCOMPARE(ledgerlytest::recordOf(wrapper).toMap(), loopbackRecord());
    QVERIFY(wrapper.innEnabled());

    // The second way to load asks the same.
    log.clear();
    // The log was emptied first because the old "reloaded" would satisfy the next wait at once,
    // before the second request was sent.
    wrapper.reloadSupported();
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    // Counted from the same start index, so the two are the load after construction and this one.
    QCOMPARE(loads(from), 2);
}

void TestLedgerlyOfdSettings::setInn_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<bool>("known");

    QTest::newRow("table operator") << KNOWN_INN << true;
    // One digit short of the ten that the known number has.
    QTest::newRow("nine digits") << QStringLiteral("123456789") << false;
    // The known number with its last digit raised by one. Under the public INN rule the first nine
    // digits are weighted 2, 4, 10, 3, 5, 9, 4, 6, 8; for 771473146 the sum is 202, and 202 mod 11
    // is 4, so the number must end in 4 and not in 5.
    QTest::newRow("wrong check digit") << QStringLiteral("7714731465") << false;
    // Here the weighted sum is 279, and 279 mod 11 is 4, which matches the last digit. The number
    // is well formed, so the table lookup alone decides this row.
    QTest::newRow("valid, not in the table") << QStringLiteral("1234567894") << false;
}

void TestLedgerlyOfdSettings::setInn()
{
    QFETCH(QString, inn);
    QFETCH(bool, known);

    // Synchronous: the wrapper's first load has not run yet.
    OfdSettingsWrapper wrapper(nullptr);
    QVariantMap start = loopbackRecord();
    // The INN starts empty so that each row is a real change, while the other fields hold loopback
    // values. Without those, a reset to the defaults could not be told from no reset at all.
    start.insert("inn", QString());
    wrapper.setData(start);
    HandlerEventLog log(&wrapper);
    wrapper.setInn(inn);
    // An unknown number also resets the record, yet it sends no field signals, just "reloaded" and
    // "innChanged". A view that listens to the field signals alone would go on showing the old
    // servers, so it has to refresh on "reloaded" as well.
    QCOMPARE(log.joined(), (known ? FIELD_SIGNALS + QLatin1Char('|') : QString())
                               + QStringLiteral("reloaded|innChanged"));
    // The number stays as given even when the rest of the record falls back to the defaults.
    QCOMPARE(wrapper.inn(), inn);
    // For an unknown number the expectation is a default-constructed record, not the loopback
    // values set above.
    const OfdSettings expected = known ? OfdSettings::SUPPORTED_OFD.value(inn) : OfdSettings();
    QCOMPARE(wrapper.address(), expected.address());
    QCOMPARE(wrapper.keysPort(), expected.keysPort());
    QCOMPARE(wrapper.queryInterval(), expected.queryInterval());
    QCOMPARE(wrapper.name(), expected.name());
    // The same number again changes nothing.
    log.clear();
    wrapper.setInn(inn);
    QVERIFY(log.events.isEmpty());

    // Given digit by digit, the table's operator ends with its record and its number.
    OfdSettingsWrapper typed(nullptr);
    // The first nine prefixes, "7" to "771473146", are not in the table and the tenth is the full
    // number. This checks that the partial numbers on the way do not stop the row from being
    // filled in at the end.
    for (int i = 1; i <= KNOWN_INN.size(); ++i)
        typed.setInn(KNOWN_INN.left(i));
    QCOMPARE(typed.inn(), KNOWN_INN);
    QCOMPARE(typed.labelsAddress(), OfdSettings::SUPPORTED_OFD.value(KNOWN_INN).labelsAddress());
}

void TestLedgerlyOfdSettings::setters()
{
    OfdSettingsWrapper wrapper(nullptr);
    QVariantMap record = loopbackRecord();
    // The short name is stored empty and the test time-out as 0, two values for which the getters
    // return something else. The setters must compare with what the getter gives, not with what is
    // stored; otherwise the calls below would send signals although nothing visible changed.
    record.insert("sname", QString());
    record.insert("testTout", 0);
    wrapper.setData(record);
    HandlerEventLog log(&wrapper);
    // Each getter already gives these: the name for the empty short name, the default for a
    // stored time-out of 0.
    wrapper.setShortName(wrapper.name());
    wrapper.setTestTimeout(OfdSettings::DEFAULT_TEST_TIMEOUT);
    wrapper.setPort(wrapper.port());
    QVERIFY(log.events.isEmpty());
    // The stored port is 7003, so this first call signals. The repeat with the same value must
    // stay silent, which leaves one keysPortChanged in the log.
    wrapper.setKeysPort(9);
    wrapper.setKeysPort(9);
    wrapper.setAddress(QStringLiteral("host.invalid"));
    QCOMPARE(log.joined(), QStringLiteral("keysPortChanged|addressChanged"));
}

void TestLedgerlyOfdSettings::failedSave()
{
    const QString refusal = QStringLiteral("Некорректные настройки ОФД");
    // The HTTP status is 200 although the save is refused: the refusal lies in the non-zero
    // result, and "descr" is the text that reaches the error signal.
    daemon_.setAnswer("POST", SAVE, 200, json({{"result", 3}, {"descr", refusal}}));
    OfdSettingsWrapper wrapper(nullptr);
    HandlerEventLog log(&wrapper);
    // Wait for the first load to end, or its busy and idle would mix with those of the save and
    // its record would overwrite the edit below.
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    // Differs from the loaded 40000, so a refused save that rolled the record back would be
    // noticed in the last check.
    wrapper.setKeysTimeout(45000);
    log.clear();
    wrapper.save();
    // "idle" follows the error, so waiting for it ensures that the error has been logged.
    QTRY_VERIFY(log.events.contains(QStringLiteral("idle")));
    QCOMPARE(log.joined(), QStringLiteral("busy|error:") + refusal + QStringLiteral("|idle"));
    // The edit survives the refusal, so the user can correct the record and save again.
    QCOMPARE(wrapper.keysTimeout(), 45000);
}

void TestLedgerlyOfdSettings::dialogLoads()
{
    // The checks below need to see the dialog both before and during the load, so the answer must
    // not come at once.
    daemon_.setAnswer("GET", LOAD, 200, okAnswer(loopbackRecord()), 800);
    OfdSettingsDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    // The window is already shown but the answer has not arrived: the INN is empty and the boxes
    // hold zeros, not the defaults of an empty record.
    QVERIFY(innField(&dialog)->text().isEmpty());
    QCOMPARE(boxes(&dialog), QStringList({":0/0", ":0/0", ":0/0"}));
    QTRY_VERIFY(!dialog.isEnabled());
    // Busy: the window refuses to close.
    dialog.close();
    // close() and Escape are separate ways out of a QDialog, so both are tried while the load is
    // running.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(innField(&dialog)->text(), KNOWN_INN);
    QCOMPARE(boxes(&dialog), boxesOf(OfdSettings(loopbackRecord())));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("ofdsettings")));
}

void TestLedgerlyOfdSettings::typedInn()
{
    // The daemon returns an empty record, so the INN field starts blank and the typing below
    // begins at the first digit.
    daemon_.setAnswer("GET", LOAD, 200, okAnswer(OfdSettings().toMap()));
    OfdSettingsDialog dialog(nullptr);
    // The dialog owns its wrapper as a child object, so the log can be attached to it before the
    // load is reported.
    HandlerEventLog log(dialog.findChild<OfdSettingsWrapper *>());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    QLineEdit *inn = innField(&dialog);
    const QStringList defaults = boxesOf(OfdSettings());
    inn->setFocus();
    for (int i = 0; i < KNOWN_INN.size(); ++i) {
        // Real key presses go through the field's input limits, which setText() could pass by. The
        // text is checked after each key because the update coming back from the wrapper must not
        // drop or reorder digits.
        QTest::keyClick(inn, KNOWN_INN.at(i).toLatin1());
        QCOMPARE(inn->text(), KNOWN_INN.left(i + 1));
        if (i + 1 < KNOWN_INN.size())
            QCOMPARE(boxes(&dialog), defaults);
    }
    // The tenth digit completes the number, and the boxes switch from the defaults to the
    // operator's row without any button.
    QCOMPARE(boxes(&dialog), boxesOf(OfdSettings::SUPPORTED_OFD.value(KNOWN_INN)));
    // At most ten digits, and no letter.
    QTest::keyClick(inn, '5');
    QTest::keyClick(inn, 'x');
    QCOMPARE(inn->text(), KNOWN_INN);
    // One digit less: the defaults, the other digits kept.
    QTest::keyClick(inn, Qt::Key_Left);
    // The cursor stands before the last digit, so Backspace removes the ninth: 7714731464 becomes
    // 771473144, which is left(8) "77147314" followed by the final "4".
    QTest::keyClick(inn, Qt::Key_Backspace);
    QCOMPARE(inn->text(), KNOWN_INN.left(8) + KNOWN_INN.right(1));
    QCOMPARE(boxes(&dialog), defaults);
    // The wrapper holds the shortened number too, so field and record agree after an edit in the
    // middle.
    QCOMPARE(dialog.findChild<OfdSettingsWrapper *>()->inn(), inn->text());
}

void TestLedgerlyOfdSettings::defaults()
{
    OfdSettingsDialog dialog(nullptr);
    HandlerEventLog log(dialog.findChild<OfdSettingsWrapper *>());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    // The loaded record is the operator's on loopback; the button brings the operator's row.
    auto *host = dialog.findChild<ServerConfigBox *>(QStringLiteral("gbOfd"))
                     ->findChild<QLineEdit *>(QStringLiteral("leHost"));
    // Makes the box differ from both the loaded record and the operator's row, so the button has
    // something to replace.
    typeInto(host, QStringLiteral("edited.invalid"));
    QVERIFY(click(&dialog, "tbDefaults"));
    QCOMPARE(innField(&dialog)->text(), KNOWN_INN);
    QCOMPARE(boxes(&dialog), boxesOf(OfdSettings::SUPPORTED_OFD.value(KNOWN_INN)));
    // A number no operator has: all three boxes at the defaults.
    typeInto(innField(&dialog), QStringLiteral("12345"));
    // Typing the unknown number has already brought the defaults into the boxes. The host is
    // edited again so that the check below tests the button and not the typing.
    typeInto(host, QStringLiteral("edited.invalid"));
    QVERIFY(click(&dialog, "tbDefaults"));
    QCOMPARE(innField(&dialog)->text(), QStringLiteral("12345"));
    QCOMPARE(boxes(&dialog), boxesOf(OfdSettings()));
}

void TestLedgerlyOfdSettings::apply()
{
    // The daemon answers with the names of the operator table filled in.
    QVariantMap answer = loopbackRecord();
    // The loaded value is 40000, the typed one will be 500 and the answered one is 30000. As all
    // three differ, the boxes show whether the answer was really taken back; the port, 7001
    // against 7010, does the same for a field nobody edits.
    answer.insert("keysTout", 30000);
    answer.insert("port", 7010);
    daemon_.setAnswer("POST", SAVE, 200, okAnswer(answer));
    const int from = daemon_.requests().size();
    OfdSettingsDialog dialog(nullptr);
    HandlerEventLog log(dialog.findChild<OfdSettingsWrapper *>());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(log.events.contains(QStringLiteral("reloaded")));
    auto *ofd = dialog.findChild<ServerConfigBox *>(QStringLiteral("gbOfd"));
    typeInto(ofd->findChild<QLineEdit *>(QStringLiteral("leHost")),
             QStringLiteral("  127.0.0.1  "));
    auto *keysTimeout = dialog.findChild<ServerConfigBox *>(QStringLiteral("gbOkp"))
                            ->findChild<QSpinBox *>(QStringLiteral("sbTout"));
    keysTimeout->setFocus();
    // Selecting the old 40000 lets the typed digits replace it instead of being added to it.
    keysTimeout->selectAll();
    QTest::keyClicks(keysTimeout, "500");
    QCOMPARE(keysTimeout->value(), 500);

    ModalAnswerer answerer;
    QStringList atBox;
    // The handler runs while the box is still open, so it reads the fields as the user sees them
    // behind the box. It is set up before the click because a modal box can hold the click until
    // it is answered.
    answerer.runOn<QMessageBox>([&](QMessageBox *box) {
        atBox = boxes(&dialog);
        QVERIFY2(ledgerlytest::clickButton(box, QMessageBox::Ok),
                 qPrintable(ledgerlytest::describeWindow(box)));
    });
    QVERIFY(click(&dialog, "tbApply"));
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("Успешно!"));
    QCOMPARE(answerer.boxes().first().buttons, QStringList{QStringLiteral("OK")});
    // The fields showed the answer before the box.
    QCOMPARE(atBox, boxesOf(OfdSettings(answer)));
    QList<FakeDaemon::Request> saves;
    for (const auto &request : daemon_.requests().mid(from)) {
        if (request.path == SAVE)
            saves << request;
    }
    QCOMPARE(saves.size(), 1);
    // The record is sent wrapped in an object under the key "ofd".
    const QJsonObject sent =
        QJsonDocument::fromJson(saves.first().body).object().value("ofd").toObject();
    QStringList keys = sent.keys();
    // Both lists are sorted so that the comparison is about which keys are there, not about their
    // order.
    keys.sort();
    QStringList expected{"inn",      "addr",     "port",       "interval",   "url",
                         "name",     "sname",    "labelsAddr", "labelsPort", "keysAddr",
                         "keysPort", "testTout", "keysTout"};
    expected.sort();
    // Exactly these thirteen keys: a missing or an additional one fails. There is none for DNS,
    // although the wrapper has a dnsChanged signal.
    QCOMPARE(keys, expected);
    QCOMPARE(sent.value("addr").toString(), QStringLiteral("127.0.0.1"));
    // The request carries the typed 500, while the boxes afterwards show the 30000 that came back.
    QCOMPARE(sent.value("keysTout").toInt(), 500);
    QCOMPARE(sent.value("inn").toString(), KNOWN_INN);
    QVERIFY(dialog.isEnabled());
}

void TestLedgerlyOfdSettings::failedLoad()
{
    const QString refusal = QStringLiteral("Нет связи с ККТ");
    daemon_.setAnswer("GET", LOAD, 200, json({{"result", 5}, {"descr", refusal}}));
    ModalAnswerer answerer;
    // Prepared before the dialog exists, since the box is raised by the load and not by any action
    // of the test.
    answerer.press(QMessageBox::Ok);
    OfdSettingsDialog dialog(nullptr);
    dialog.show();
    QVERIFY(answerer.waitDone());
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, refusal);
    // After a refused load the fields stay as they were before it, empty and zero; no defaults are
    // put in.
    QVERIFY(innField(&dialog)->text().isEmpty());
    QCOMPARE(boxes(&dialog), QStringList({":0/0", ":0/0", ":0/0"}));
}

// The macro supplies main() with an application object for the widgets. The moc file included
// below is needed because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestLedgerlyOfdSettings)
#include "tst_ledgerlyofdsettings.moc"
