// The login dialog at the main window's start against the daemon: refused logins, a daemon
// that does not answer, leaving the dialog, the address editor and the daemon search (the
// daemon answers discovery on loopback).

#include "client/cashboxconnectioncfg.h"
#include "client/tests/support/fakedaemon.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/mainwindowsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "tests/harness/discoveryportslock.h"
#include "tests/harness/portreservation.h"
#include "utils/cashboxfinder.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"
#include "widgets/searchcashboxdialog.h"
#include "wrappers/sessionwrapper.h"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

constexpr int WAIT_MS = 60000;
const QString IVANOVA = QStringLiteral("Иванова И.И.");

void storeAddress(const QString &host, quint16 port)
{
    CashboxConnectionCfg cfg(nullptr);
    cfg.setCashboxHost(host);
    cfg.setCashboxPort(port);
}

QPair<QString, quint16> storedAddress()
{
    CashboxConnectionCfg cfg(nullptr);
    return qMakePair(cfg.cashboxHost(), cfg.cashboxPort());
}

using ledgerlytest::click;

// The search list's row of the daemon at the address ("127.0.0.1:8123"), which ends its text;
// an invalid index while there is none.
QModelIndex rowOf(const QListView *view, const QString &address)
{
    for (int i = 0; i < view->model()->rowCount(); ++i) {
        const QModelIndex index = view->model()->index(i, 0);
        if (index.data().toString().endsWith(QLatin1Char('\n') + address))
            return index;
    }
    return {};
}

// The login dialog's cashiers; -1 without its list.
int listed(QWidget *dialog)
{
    const auto *cashiers = ledgerlytest::child<QComboBox>(dialog, QStringLiteral("cbCashier"));
    return cashiers ? cashiers->count() : -1;
}

} // namespace

class TestLedgerlyLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refused_data();
    void refused();
    void keyboardLogin();
    void daemonNotAnswering();
    void closeWithoutLogin();
    void addressEditor();
    void search();
    void refusedAfterChoice();
    void heldAndInvalidLogin();

private:
    // The main window built with the answerer's steps queued; the window once they ran.
    std::unique_ptr<LedgerlyMainWindow> run(ledgerlytest::ModalAnswerer &answer);
    QStringList newRequests();

    // Taken first and let go of last: the daemon binds the fixed discovery ports.
    testsupport::DiscoveryPortsLock discoveryPorts_;
    ledgerlytest::CashierDaemon daemon_;
    // A port nothing listens on: reserved, so that no other program of the machine takes it
    // (a port just freed by a probe on port 0 may be the next one another program listens on).
    testsupport::PortReservation deadPort_;
    int seenRequests_ = 0;
};

void TestLedgerlyLogin::initTestCase()
{
    QVERIFY2(discoveryPorts_.acquire(), qPrintable(discoveryPorts_.error()));
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings().setValue(CashboxFinder::SETTINGS_GROUP + QLatin1Char('/')
                             + CashboxFinder::KEY_BROADCAST_ADDRESS,
                         QStringLiteral("127.0.0.1"));
    ledgerlytest::CashierDaemon::Options options;
    options.discovery = true;
    options.cashiers << ledgerlytest::CashierDaemon::makeCashier(1, IVANOVA, "iv1", "Pass-iv1",
                                                                 1111, 0x1FFF)
                     << ledgerlytest::CashierDaemon::makeCashier(2, IVANOVA, "iv2", "Pass-iv2",
                                                                 2222, 0x1FFF);
    QVERIFY2(daemon_.start(options), qPrintable(daemon_.error()));
    QVERIFY(deadPort_.reserve() != 0);
}

void TestLedgerlyLogin::init()
{
    storeAddress(QStringLiteral("127.0.0.1"), daemon_.fx().port());
    SessionWrapper::setCashier(Cashier());
    newRequests();
}

QStringList TestLedgerlyLogin::newRequests()
{
    const QStringList all = ledgerlytest::processedRequests(daemon_.fx().daemonLog());
    const QStringList fresh = all.mid(seenRequests_);
    seenRequests_ = all.size();
    return fresh;
}

std::unique_ptr<LedgerlyMainWindow> TestLedgerlyLogin::run(ledgerlytest::ModalAnswerer &answer)
{
    auto window = std::make_unique<LedgerlyMainWindow>(nullptr);
    if (!answer.waitDone(WAIT_MS))
        qWarning() << "steps left" << answer.pending();
    return window;
}

void TestLedgerlyLogin::refused_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("answer");
    QTest::newRow("wrong password")
        << QStringLiteral("wrong-password") << QStringLiteral("8194/14");
    QTest::newRow("empty password") << QString() << QStringLiteral("8194/");
}

void TestLedgerlyLogin::refused()
{
    QFETCH(QString, password);
    QFETCH(QString, answer);

    ledgerlytest::ModalAnswerer modal;
    bool enabled = false;
    QString login;
    QString typed;
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 3));
        QVERIFY(ledgerlytest::typeLogin(w, QStringLiteral("su"), password));
    });
    modal.press(QMessageBox::Ok);
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(QTest::qWaitFor([w]() { return w->isEnabled(); }, WAIT_MS));
        LEDGERLY_CHILD(cashiers, QComboBox, w, "cbCashier");
        LEDGERLY_CHILD(edit, QLineEdit, w, "lePassword");
        enabled = w->isEnabled();
        login = cashiers->currentData().toMap().value(QStringLiteral("login")).toString();
        typed = edit->text();
        w->reject();
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);

    QCOMPARE(modal.boxes().size(), 1);
    const ledgerlytest::BoxRecord box = modal.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Авторизация в ККТ"));
    QVERIFY(!box.text.isEmpty());
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(enabled);
    QCOMPARE(login, QStringLiteral("su"));
    QCOMPARE(typed, password);
    QVERIFY(!SessionWrapper::cashier().isValid());
    const QStringList requests = newRequests();
    QVERIFY2(!requests.contains(QStringLiteral("8194/0")), qPrintable(requests.join(' ')));
    bool refusedSeen = false;
    for (const QString &request : requests)
        refusedSeen = refusedSeen || (request.startsWith(answer) && request != "8194/0");
    QVERIFY2(refusedSeen, qPrintable(requests.join(' ')));
}

// A cashier at the keyboard alone: the keys go to the password when the dialog opens, when the
// list has loaded and after a refusal (the refused password selected, so that it is typed
// over); Enter logs in with the name shown.
void TestLedgerlyLogin::keyboardLogin()
{
    // No address to ask at first: the dialog opens with nothing loading.
    storeAddress(QStringLiteral("127.0.0.1"), 0);
    ledgerlytest::ModalAnswerer modal;
    QStringList focus;
    QString selected;
    const auto focused = []() {
        const QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("nothing");
    };
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(QTest::qWaitForWindowActive(w));
        focus << focused();
        storeAddress(QStringLiteral("127.0.0.1"), daemon_.fx().port());
        // Tab to the reload button (after the search and the address), Space presses it.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus << focused();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(ledgerlytest::waitListed(w, 3));
        focus << focused();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Pass-wrong"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    modal.press(QMessageBox::Ok);
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(QTest::qWaitFor([w]() { return w->isEnabled(); }, WAIT_MS));
        // Active again after the box, as a window manager makes it (by hand offscreen).
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        focus << focused();
        LEDGERLY_CHILD(edit, QLineEdit, w, "lePassword");
        selected = edit->selectedText();
        QVERIFY(ledgerlytest::shot(w, QStringLiteral("login-refused-keyboard")));
        // Typed over the selection, the right password; the first cashier is iv1.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Pass-iv1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);
    QCOMPARE(focus, QStringList({"lePassword", "tbReload", "lePassword", "lePassword"}));
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.boxes().first().title, QStringLiteral("Авторизация в ККТ"));
    QCOMPARE(selected, QStringLiteral("Pass-wrong"));
    QCOMPARE(SessionWrapper::cashier().login(), QStringLiteral("iv1"));
    // One refusal, then the log-in (its two lines) with the password typed over it.
    const QStringList requests = newRequests();
    QCOMPARE(requests.count(QStringLiteral("8194/14")), 1);
    QVERIFY2(requests.indexOf(QStringLiteral("8194/14"))
                 < requests.indexOf(QStringLiteral("8194/0")),
             qPrintable(requests.join(' ')));
}

void TestLedgerlyLogin::daemonNotAnswering()
{
    const quint16 port = deadPort_.port();
    storeAddress(QStringLiteral("127.0.0.1"), port);
    ledgerlytest::ModalAnswerer modal;
    int count = -1;
    bool enabled = false;
    modal.runOn<LoginDialog>([](LoginDialog *) {});
    modal.press(QMessageBox::Ok);
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(QTest::qWaitFor([w]() { return w->isEnabled(); }, WAIT_MS));
        count = listed(w);
        enabled = w->isEnabled();
        w->reject();
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.boxes().first().title, QStringLiteral("Авторизация в ККТ"));
    QVERIFY2(modal.boxes().first().text.contains(QStringLiteral("Ошибка доступ к сервису")),
             qPrintable(modal.boxes().first().text));
    QCOMPARE(count, 0);
    QVERIFY(enabled);
    QCOMPARE(storedAddress(), qMakePair(QStringLiteral("127.0.0.1"), port));
}

void TestLedgerlyLogin::closeWithoutLogin()
{
    ledgerlytest::ModalAnswerer modal;
    modal.runOn<LoginDialog>([](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 3));
        LEDGERLY_CHILD(buttons, QDialogButtonBox, w, "buttonBox");
        QPushButton *close = buttons->button(QDialogButtonBox::Close);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    });
    modal.reject();
    auto window = std::make_unique<LedgerlyMainWindow>(nullptr);
    // The first step closes the dialog with its Close button; the reject is spare.
    QVERIFY(modal.pending() <= 1);
    window->show();
    QVERIFY(window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    for (const QString &request : newRequests())
        QVERIFY2(!request.startsWith(QLatin1String("8194")), qPrintable(request));
    QVERIFY(window->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void TestLedgerlyLogin::addressEditor()
{
    const quint16 port = daemon_.fx().port();
    ledgerlytest::ModalAnswerer modal;
    QString shownHost;
    int shownPort = -1;
    QPair<int, int> range;
    QList<int> counts;
    QStringList afterSave;
    QStringList afterCancel;
    modal.runOn<LoginDialog>([](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 3));
        QVERIFY(click(w, "tbConfig"));
    });
    // The editor is a plain dialog of a line edit, a spin box and a button box.
    modal.runOn<QDialog>([&](QDialog *editor) {
        auto *host = editor->findChild<QLineEdit *>();
        auto *spin = editor->findChild<QSpinBox *>();
        auto *buttons = editor->findChild<QDialogButtonBox *>();
        QVERIFY2(host && spin && buttons, qPrintable(ledgerlytest::describeWindow(editor)));
        LEDGERLY_CHILD(cashiers, QComboBox, editor->parentWidget(), "cbCashier");
        shownHost = host->text();
        shownPort = spin->value();
        range = qMakePair(spin->minimum(), spin->maximum());
        connect(cashiers, &QComboBox::currentIndexChanged, cashiers,
                [&counts, cashiers]() { counts << cashiers->count(); });
        host->setText(QStringLiteral(" 127.0.0.1 "));
        spin->setValue(port);
        QPushButton *save = buttons->button(QDialogButtonBox::Save);
        QVERIFY(save);
        save->click();
    });
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(QTest::qWaitFor([&]() { return counts.size() >= 2 && listed(w) == 3; }, WAIT_MS));
        afterSave = newRequests();
        QVERIFY(click(w, "tbConfig"));
    });
    modal.press(QMessageBox::Cancel);
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QTest::qWait(500);
        afterCancel = newRequests();
        w->reject();
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);

    QCOMPARE(shownHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(shownPort, int(port));
    QCOMPARE(range, qMakePair(0, 65535));
    QCOMPARE(storedAddress(), qMakePair(QStringLiteral(" 127.0.0.1 "), port));
    // Emptied as the reload starts, refilled from the daemon.
    QCOMPARE(counts.value(0), 0);
    QVERIFY(counts.size() >= 2);
    QVERIFY2(afterSave.endsWith(QStringLiteral("8193/0")), qPrintable(afterSave.join(' ')));
    QCOMPARE(afterCancel, QStringList());
    QVERIFY(modal.boxes().isEmpty());
}

void TestLedgerlyLogin::search()
{
    const quint16 port = daemon_.fx().port();
    storeAddress(QStringLiteral("127.0.0.1"), deadPort_.port());
    ledgerlytest::ModalAnswerer modal;
    QString text;
    bool icon = false;
    int rows = 0;
    QPair<int, int> range;
    QList<int> values;
    QStringList afterChoice;
    int closedValue = 0;
    QPair<QString, quint16> afterClose;
    modal.runOn<LoginDialog>([](LoginDialog *) {});
    modal.press(QMessageBox::Ok);
    modal.runOn<LoginDialog>([](LoginDialog *w) {
        QVERIFY(QTest::qWaitFor([w]() { return w->isEnabled(); }, WAIT_MS));
        QVERIFY(click(w, "tbSearch"));
    });
    modal.runOn<SearchCashboxDialog>([&](SearchCashboxDialog *w) {
        LEDGERLY_CHILD(view, QListView, w, "listView");
        LEDGERLY_CHILD(bar, QProgressBar, w, "progressBar");
        connect(bar, &QProgressBar::valueChanged, bar, [&values](int v) { values << v; });
        // The row of this test's daemon is the one chosen, whatever else answers.
        const QString own = QStringLiteral("127.0.0.1:%1").arg(port);
        QVERIFY2(QTest::qWaitFor([&]() { return rowOf(view, own).isValid(); }, WAIT_MS),
                 qPrintable(QStringLiteral("no row of ") + own));
        // Later answers of the same daemon add nothing.
        QVERIFY(QTest::qWaitFor([&values]() { return values.size() >= 3; }, WAIT_MS));
        rows = view->model()->rowCount();
        const QModelIndex index = rowOf(view, own);
        text = index.data().toString();
        icon = !index.data(Qt::DecorationRole).value<QIcon>().isNull();
        range = qMakePair(bar->minimum(), bar->maximum());
        QVERIFY(ledgerlytest::shot(w, QStringLiteral("search")));
        newRequests();
        ledgerlytest::doubleClick(view->viewport(), view->visualRect(index).center());
    });
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 3));
        afterChoice = newRequests();
        QVERIFY(click(w, "tbSearch"));
    });
    modal.runOn<SearchCashboxDialog>([&](SearchCashboxDialog *w) {
        storeAddress(QStringLiteral("127.0.0.1"), port);
        LEDGERLY_CHILD(bar, QProgressBar, w, "progressBar");
        QVERIFY(QTest::qWaitFor([bar]() { return bar->maximum() == 60000; }, WAIT_MS));
        w->close();
        closedValue = bar->value();
    });
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        afterClose = storedAddress();
        w->reject();
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);

    const QString serial = daemon_.fx().serial();
    QCOMPARE(rows, 1);
    QVERIFY2(text.endsWith(QStringLiteral("\n%1\n127.0.0.1:%2").arg(serial).arg(port)),
             qPrintable(text));
    QCOMPARE(text.count(QLatin1Char('\n')), 2);
    QVERIFY(icon);
    QCOMPARE(range, qMakePair(0, 60000));
    for (int value : values)
        QVERIFY2(value % 1000 == 0, qPrintable(QString::number(value)));
    QVERIFY2(afterChoice.size() >= 2 && afterChoice.at(afterChoice.size() - 2) == "8195/0"
                 && afterChoice.last() == "8193/0",
             qPrintable(afterChoice.join(' ')));
    QCOMPARE(closedValue, 60000);
    QCOMPARE(afterClose, qMakePair(QStringLiteral("127.0.0.1"), port));
}

// The answerer's own check: a step that meets another window than the one it names. A daemon
// found by the search (a forged discovery answer for the fake daemon) refuses the list after
// the choice, and its error box comes where the steps expect the login dialog's next search.
// That step fails with a message naming the box, which is closed with every window of this
// function; the functions after it still run.
void TestLedgerlyLogin::refusedAfterChoice()
{
    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    const QString refusal = QStringLiteral("Сервис еще не запущен");
    const QByteArray refused =
        R"({"result":15,"uid":"u","descr":")" + refusal.toUtf8() + R"(","data":{}})";
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        fake.setAnswer(method, QStringLiteral("/api350/v1/cashboxstatus.json"), 200,
                       R"({"result":0,"uid":"u","descr":"","data":{}})");
        // Held a little, so that the login dialog is on top before the box comes.
        fake.setAnswer(method, QStringLiteral("/api350/v1/availablecashiernames.json"), 200,
                       refused, 500);
    }
    const QString fakeRow = QStringLiteral("127.0.0.1:%1").arg(fake.port());

    ledgerlytest::ModalAnswerer modal;
    bool listedAfterChoice = false;
    bool searched = false;
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 3));
        // Checked at the end: the search's step runs within the click.
        searched = click(w, "tbSearch");
    });
    modal.runOn<SearchCashboxDialog>([&](SearchCashboxDialog *w) {
        LEDGERLY_CHILD(view, QListView, w, "listView");
        // The daemon's own answer says the finder listens; the forged one follows it.
        QVERIFY(QTest::qWaitFor([view]() { return view->model()->rowCount() > 0; }, WAIT_MS));
        QUdpSocket forger;
        const QByteArray answer = R"({"cashbox350autoconf":{"serial":"0000000000000042","http":)"
                                  + QByteArray::number(fake.port()) + "}}";
        QVERIFY(forger.writeDatagram(answer, QHostAddress::LocalHost, CashboxFinder::ANSWER_PORT)
                == answer.size());
        QModelIndex row;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                row = rowOf(view, fakeRow);
                return row.isValid();
            },
            WAIT_MS));
        // From here the one failure this function expects: no check may pass before it.
        QEXPECT_FAIL("", "the refusal's box is no search dialog", Continue);
        ledgerlytest::doubleClick(view->viewport(), view->visualRect(row).center());
    });
    // Waits for the list the fake daemon refuses; its box opens meanwhile.
    modal.runOn<LoginDialog>(
        [&](LoginDialog *w) { listedAfterChoice = ledgerlytest::waitListed(w, 1); });
    modal.runOn<SearchCashboxDialog>([](SearchCashboxDialog *) {});
    modal.runOn<LoginDialog>([](LoginDialog *w) { w->reject(); });
    auto window = std::make_unique<LedgerlyMainWindow>(nullptr);

    QVERIFY(!modal.waitDone(0));
    QCOMPARE(modal.pending(), 0);
    QCOMPARE(modal.failures().size(), 1);
    const QString failure = modal.failures().first();
    // The box comes while the dialog waits for its list, or (on a slow machine) before the
    // dialog's step has begun: either step names the box it met.
    const QRegularExpression met(QStringLiteral(
        "^the step expects (SearchCashboxDialog|LoginDialog); met QMessageBox \"Авторизация в "
        "ККТ\": "));
    QVERIFY2(met.match(failure).hasMatch() && failure.endsWith(refusal), qPrintable(failure));
    QVERIFY(searched);
    QVERIFY(!listedAfterChoice);
    QVERIFY(!QApplication::activeModalWidget());
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    QVERIFY(!SessionWrapper::cashier().isValid());
    int names = 0;
    for (const FakeDaemon::Request &request : fake.requests())
        names += request.path.endsWith(QLatin1String("/availablecashiernames.json")) ? 1 : 0;
    QCOMPARE(names, 1);
}

// Answers the real daemon cannot give on demand: a login answer held back while the dialog's
// window is closed, and an OK answer whose cashier has no password.
void TestLedgerlyLogin::heldAndInvalidLogin()
{
    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    const QByteArray names = R"({"result":0,"uid":"u","descr":"","data":{"cashiers":)"
                             R"([{"login":"su","name":"СИС. АДМИН"}]}})";
    const QByteArray status = R"({"result":0,"uid":"u","descr":"","data":{}})";
    const QByteArray noPassword = R"({"result":0,"uid":"u","descr":"","data":{"id":20,)"
                                  R"("login":"su","name":"СИС. АДМИН","password":"",)"
                                  R"("permissions":8191,"pin":5000}})";
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        fake.setAnswer(method, QStringLiteral("/api350/v1/availablecashiernames.json"), 200, names);
        fake.setAnswer(method, QStringLiteral("/api350/v1/cashboxstatus.json"), 200, status);
        fake.setAnswer(method, QStringLiteral("/api350/v1/login.json"), 200, noPassword, 2000);
    }
    storeAddress(QStringLiteral("127.0.0.1"), fake.port());
    const auto loginRequests = [&fake]() {
        int count = 0;
        for (const FakeDaemon::Request &request : fake.requests())
            count += request.path.endsWith(QLatin1String("/login.json")) ? 1 : 0;
        return count;
    };

    // Held: the window's close button rejects the busy dialog; the answer is dropped.
    {
        ledgerlytest::ModalAnswerer modal;
        bool busy = false;
        modal.runOn<LoginDialog>([&](LoginDialog *w) {
            QVERIFY(ledgerlytest::waitListed(w, 1));
            QVERIFY(ledgerlytest::typeLogin(w, QStringLiteral("su"), QStringLiteral("pw")));
            busy = !w->isEnabled();
            QVERIFY(QTest::qWaitFor([&]() { return loginRequests() == 1; }, WAIT_MS));
            w->close();
        });
        auto window = std::make_unique<LedgerlyMainWindow>(nullptr);
        QCOMPARE(modal.pending(), 0);
        QVERIFY(busy);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        QTest::qWait(300);
        QVERIFY(modal.boxes().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // An OK answer with a cashier that is not valid: nothing shown, the dialog stays.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")})
        fake.setAnswer(method, QStringLiteral("/api350/v1/login.json"), 200, noPassword);
    ledgerlytest::ModalAnswerer modal;
    bool open = false;
    bool enabled = false;
    modal.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 1));
        QVERIFY(ledgerlytest::typeLogin(w, QStringLiteral("su"), QStringLiteral("pw")));
        QVERIFY(QTest::qWaitFor([&]() { return loginRequests() == 2 && w->isEnabled(); }, WAIT_MS));
        QTest::qWait(300);
        open = w->isVisible();
        enabled = w->isEnabled();
        w->reject();
    });
    const auto window = run(modal);
    QCOMPARE(modal.pending(), 0);
    QVERIFY(open);
    QVERIFY(enabled);
    QVERIFY(modal.boxes().isEmpty());
    QVERIFY(!SessionWrapper::cashier().isValid());
}

QTEST_MAIN(TestLedgerlyLogin)
#include "tst_ledgerlylogin.moc"
