// The cashier catalogue and the cashier editor, offscreen and driven by QTest: against the real
// daemon (the cashier daemon fixture), which lists the register's cashiers and refuses a save
// and a removal, and against FakeDaemon for the answers the daemon never gives (a saved cashier,
// a removal, inactive cashiers in the list).

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "models/cashiersmodel.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/processedlines.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/cashierdialog.h"
#include "widgets/cashiersdialog.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using ledgerlytest::CashierDaemon;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::processedCount;

// An upper bound in milliseconds for waits on a load, a request or a dialog. The waits end as soon
// as their condition holds, so the full time is spent only when a test fails.
constexpr int WAIT_MS = 60000;
const QString NOT_SUPPORTED = QStringLiteral("Команда не поддерживается");
// Prefix shared by the fake daemon's routes. fakeRequests() compares the whole path with API +
// route, so the routes are given without a leading slash.
const QString API = QStringLiteral("/api350/v1/");
const int KASSIR_PIN = 4321;
const QString KASSIR_PASSWORD = QStringLiteral("Kp-71tq-secret");
const QString EDITED_PASSWORD = QStringLiteral("Hp-6-secret");

// The order counts: the tests collect ticked boxes by walking this list, so an expected list must
// name its boxes in the same order.
const QStringList BOXES = {"cbAllowReceipts",      "cbAllowReturnReceipts",
                           "cbAllowCorrections",   "cbAllowReturnCorrections",
                           "cbAllowCycleOpen",     "cbAllowCycleClose",
                           "cbAllowReports",       "cbAllowSettings",
                           "cbAllowFiscalization", "cbAllowOfflineNotifications"};

// The display texts of column 0, top to bottom, so one comparison checks both the contents and the
// order of the rows.
QStringList rowTexts(const QAbstractItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString();
    return out;
}

// Draws the row's icon at 48 by 48 and converts it to the same pixel format as resourceImage(),
// because QImage comparison needs equal formats as well as equal pixels.
QImage iconOf(const QAbstractItemModel *model, int row)
{
    return model->index(row, 0)
        .data(Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(48, 48)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A path that can't be loaded gives a null image, and two null images compare equal. A caller has
// to rule that out, as fakeOrderAndIcons() does by requiring its two icons to differ.
QImage resourceImage(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Builds the JSON envelope of a fake reply: result, descr and data. The defaults make a successful
// answer; fakeReloadRefused() passes 15 and a text to make a failing one.
QByteArray answer(const QVariantMap &data, int result = 0, const QString &descr = QString())
{
    return QJsonDocument(QJsonObject{{"result", result},
                                     {"descr", descr},
                                     {"data", QJsonObject::fromVariantMap(data)}})
        .toJson(QJsonDocument::Compact);
}

// One cashier as the fake daemon lists it. A test that needs a real PIN or INN overwrites those
// keys afterwards; permissions of 0 make the inactive rows of fakeOrderAndIcons().
QVariantMap cashierMap(int id, const QString &login, const QString &name, int permissions)
{
    return {{"id", id},     {"serverId", 0}, {"login", login},
            {"name", name}, {"inn", ""},     {"permissions", permissions},
            {"pin", 0}};
}

// The catalogue shown, its first list loaded; the model behind it for the checks.
struct Catalogue
{
    CashiersDialog dialog;
    // Both pointers are found among the dialog's children, so they are null before open() and
    // valid only while the dialog lives.
    CashiersModel *model = nullptr;
    QListView *list = nullptr;
    bool disabledWhileLoading = false;

    // Returns false if the model or the list is missing, or if a wait runs out. Everything else in
    // the struct expects that it has returned true.
    bool open()
    {
        model = dialog.findChild<CashiersModel *>();
        list = dialog.findChild<QListView *>(QStringLiteral("lvCashiers"));
        if (model == nullptr || list == nullptr)
            return false;
        // Connected before show(), or a busy signal sent while the dialog is being shown would be
        // missed and the wait below would run out. The flag records the dialog's state at the
        // moment of the signal, and a later load overwrites it.
        QObject::connect(model, &CashiersModel::showBusy, &dialog, [this](bool busy) {
            if (busy)
                disabledWhileLoading = !dialog.isEnabled();
        });
        dialog.show();
        // Being enabled is not enough, since the dialog may also be enabled before the load
        // begins. The flag proves that the disabled phase has been passed, so enabled then means
        // that loading is over.
        return QTest::qWaitForWindowExposed(&dialog)
               && QTest::qWaitFor([this]() { return disabledWhileLoading && dialog.isEnabled(); },
                                  WAIT_MS);
    }
    QToolButton *button(const char *name) const
    {
        return dialog.findChild<QToolButton *>(QLatin1String(name));
    }
    // Sets the current index directly, without mouse events. fakeEditKeepsHiddenFields() clicks in
    // the viewport instead because there the double click itself is under test.
    void selectRow(int row) const { list->setCurrentIndex(model->index(row, 0)); }
};

QString lineText(QWidget *editor, const char *name)
{
    // The result of findChild is used unchecked, so the field must exist. The callbacks that work
    // on an open editor name the fields in LEDGERLY_HAS_CHILDREN before they call this.
    return editor->findChild<QLineEdit *>(QLatin1String(name))->text();
}

// Types the editor's four fields as a user does, tabbing from the name on.
void typeCashier(QWidget *editor, const QString &name, const QString &login,
                 const QString &password, const QString &inn)
{
    auto *first = editor->findChild<QLineEdit *>(QStringLiteral("leName"));
    first->setFocus();
    // The text is typed and not set, so validators and length limits act on it as they do for a
    // user: an INN typed as "77a0 8" ends up as "7708".
    ledgerlytest::typeText(first, name);
    ledgerlytest::typeText(editor->findChild<QLineEdit *>(QStringLiteral("leLogin")), login);
    ledgerlytest::typeText(editor->findChild<QLineEdit *>(QStringLiteral("lePassword")), password);
    ledgerlytest::typeText(editor->findChild<QLineEdit *>(QStringLiteral("leInn")), inn);
}

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase() first,
// cleanupTestCase() last and init() before each test and each data row. The order matters here,
// because both daemons and their records are shared by all the tests.
class TestLedgerlyCashierDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void catalogueLoads();
    void removal_data();
    void removal();
    void newCashierRefused();
    void editorFields();

    void fakeOrderAndIcons();
    void fakeSaveAddsRow();
    void fakeEditKeepsHiddenFields();
    void fakeRemoval();
    void fakeReloadRefused();

    // Stays after the other tests, so that the logs it searches already hold what those tests
    // caused.
    void noSecret();
    void cleanupTestCase();

private:
    void useDaemon() { clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon_.fx().port()); }
    // Has to be called before the catalogue is opened, since init() has just pointed the client at
    // the real daemon.
    void useFake() { clienttest::setAddress(QStringLiteral("127.0.0.1"), fake_.port()); }
    // Keeps the order in which the fake daemon lists its requests, so first() and last() on the
    // result pick the earliest and the latest request to that route.
    QList<FakeDaemon::Request> fakeRequests(const QString &route) const
    {
        QList<FakeDaemon::Request> out;
        for (const FakeDaemon::Request &request : fake_.requests()) {
            if (request.path == API + route)
                out << request;
        }
        return out;
    }

    // Both daemons are started once and serve every test. Counts taken from their logs or requests
    // can therefore include earlier tests, which is why many checks compare with a count taken
    // beforehand.
    CashierDaemon daemon_;
    FakeDaemon fake_;
};

void TestLedgerlyCashierDialogs::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    CashierDaemon::Options options;
    // Ids 3 and 5 put these two in rows 0 and 1 of the catalogue. Row 0 is the cashier that
    // removal() selects, so this name also appears in the text of its question.
    options.cashiers << CashierDaemon::makeCashier(3, QStringLiteral("Кассир Иванова"),
                                                   QStringLiteral("kassir"), KASSIR_PASSWORD,
                                                   KASSIR_PIN, Cashier::Receipts)
                     << CashierDaemon::makeCashier(5, QStringLiteral("Петров П.П."),
                                                   QStringLiteral("petrov"),
                                                   QStringLiteral("Pp-5-secret"), 5505, 3);
    // A failed check in initTestCase() makes QtTest skip all the test functions, so none of them
    // has to ask whether the daemons are running.
    QVERIFY2(daemon_.start(options), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.loginSu(), qPrintable(daemon_.error()));
    QVERIFY(fake_.start());
}

void TestLedgerlyCashierDialogs::init()
{
    // Undoes the useFake() of an earlier test, so a test that says nothing about the address talks
    // to the real daemon.
    useDaemon();
}

void TestLedgerlyCashierDialogs::cleanupTestCase()
{
    // The session's cashier is set through a static call and would outlive this object, so it is
    // replaced with a default one before the log is released.
    SessionWrapper::setCashier(Cashier());
    LoggerManager::releaseLog();
}

// Opening: disabled until the list arrives, the daemon's 0x2009, the rows in ascending id.
void TestLedgerlyCashierDialogs::catalogueLoads()
{
    // 8201 is 0x2009 in decimal, and the last argument is the result code: 0 here, 1 where the
    // other tests count refusals. The count is taken before opening because earlier commands are
    // in the same log.
    const int before = processedCount(daemon_.fx().daemonLog(), 8201, 0);
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    QCOMPARE(catalogue.dialog.windowTitle(), QStringLiteral("Справочник кассиров"));
    QVERIFY(catalogue.disabledWhileLoading);
    // Exactly one more, so opening the catalogue asks for the list once.
    QCOMPARE(processedCount(daemon_.fx().daemonLog(), 8201, 0), before + 1);
    // Rows read as the login in brackets, then the name. The cashiers with ids 3 and 5 come first
    // and su follows them.
    QCOMPARE(rowTexts(catalogue.model), QStringList({QStringLiteral("[kassir] Кассир Иванова"),
                                                     QStringLiteral("[petrov] Петров П.П."),
                                                     QStringLiteral("[su] СИС. АДМИН")}));
    QVERIFY(ledgerlytest::shot(&catalogue.dialog, QStringLiteral("catalogue-daemon")));
}

void TestLedgerlyCashierDialogs::removal_data()
{
    // A row of -1 stands for no current row, and NoButton for a case in which no question may
    // appear at all. Plain ints spare the enum a metatype registration.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::newRow("no current row") << -1 << int(QMessageBox::NoButton);
    QTest::newRow("answered No") << 0 << int(QMessageBox::No);
    QTest::newRow("Yes, refused by the daemon") << 0 << int(QMessageBox::Yes);
}

// The question names the full name; only Yes sends, and the daemon's refusal shows nothing.
void TestLedgerlyCashierDialogs::removal()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    const QStringList rows = rowTexts(catalogue.model);
    // The current row is cleared explicitly, so the first case does not depend on whether the
    // catalogue made a row current after loading.
    if (row >= 0)
        catalogue.selectRow(row);
    else
        catalogue.list->setCurrentIndex(QModelIndex());
    const int before = processedCount(daemon_.fx().daemonLog(), 8220, 1);
    // Taken besides the count of removals, so that the cases that must send nothing can show that
    // no other request went out either.
    const int accessBefore = clienttest::accessCount(daemon_.fx().daemonLog());

    // The answer has to be arranged before the click. The question is modal, so the click may not
    // return until something has closed the box.
    ModalAnswerer answerer;
    if (answer != QMessageBox::NoButton)
        answerer.press(QMessageBox::StandardButton(answer));
    QTest::mouseClick(catalogue.button("tbRemove"), Qt::LeftButton);
    if (answer == QMessageBox::NoButton) {
        // There is no condition to wait for when nothing should happen, so a fixed pause gives a
        // stray box or request time to show up before the checks.
        QTest::qWait(300);
        QVERIFY(answerer.boxes().isEmpty());
        QCOMPARE(clienttest::accessCount(daemon_.fx().daemonLog()), accessBefore);
        return;
    }
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Удаление кассира"));
    QCOMPARE(answerer.boxes().first().text,
             QStringLiteral("Удаление кассира Кассир Иванова. Продолжить"));
    if (answer == QMessageBox::No) {
        QTest::qWait(300);
        QCOMPARE(clienttest::accessCount(daemon_.fx().daemonLog()), accessBefore);
        QVERIFY(catalogue.dialog.isEnabled());
        return;
    }
    // The refusal arrives asynchronously, so the log is polled until it shows one more removal
    // with result 1. Only then is the dialog expected to be enabled again.
    QTRY_COMPARE_WITH_TIMEOUT(processedCount(daemon_.fx().daemonLog(), 8220, 1), before + 1,
                              WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(catalogue.dialog.isEnabled(), WAIT_MS);
    // Checked after the dialog is enabled again, when the refusal has been handled: the question
    // is still the only box, and the rows equal those from before the click.
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(rowTexts(catalogue.model), rows);
}

// Add: an empty editor whose INN refuses letters; Enter saves, the daemon's 1 is shown in the
// editor's box, and the editor stays open and enabled with what was typed.
void TestLedgerlyCashierDialogs::newCashierRefused()
{
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    const int before = processedCount(daemon_.fx().daemonLog(), 8198, 1);
    // Filled in the callbacks and compared after waitDone(). A failing QCOMPARE inside a lambda
    // returns only from the lambda, so the test itself would run on.
    QStringList fields;
    QStringList ticked;
    QString title;
    QString typed;
    bool openAfterBox = false;

    ModalAnswerer answerer;
    // Both callbacks are registered before the click that opens the editor. The editor's callback
    // presses Return, and that save leads to the box handled by the second one.
    answerer.runOn<CashierDialog>([&](CashierDialog *editor) {
        LEDGERLY_HAS_CHILDREN(QLineEdit, editor, {"leName", "leLogin", "lePassword", "leInn"});
        LEDGERLY_HAS_CHILDREN(QCheckBox, editor, BOXES);
        title = editor->windowTitle();
        for (const char *name : {"leName", "leLogin", "lePassword", "leInn"})
            fields << lineText(editor, name);
        for (const QString &box : BOXES) {
            if (editor->findChild<QCheckBox *>(box)->isChecked())
                ticked << box;
        }
        typeCashier(editor, QStringLiteral("Сидорова А.А."), QStringLiteral("sidorova"),
                    QStringLiteral("Sd-2-secret"), QStringLiteral("77a0 8"));
        typed = lineText(editor, "leInn");
        QVERIFY(ledgerlytest::shot(editor, QStringLiteral("editor-new")));
        QTest::keyClick(editor->findChild<QLineEdit *>(QStringLiteral("leLogin")), Qt::Key_Return);
    });
    answerer.runOn<QMessageBox>([&](QMessageBox *box) {
        // The box must have the editor as its parent, not the catalogue; the checks below then
        // look at the editor while the box is still open.
        QWidget *editor = box->parentWidget();
        QVERIFY(qobject_cast<CashierDialog *>(editor));
        openAfterBox = editor->isVisible() && editor->isEnabled()
                       && lineText(editor, "leName") == QStringLiteral("Сидорова А.А.")
                       && lineText(editor, "lePassword") == QStringLiteral("Sd-2-secret");
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        QVERIFY2(ok, qPrintable(ledgerlytest::describeWindow(box)));
        ok->click();
        // The refused editor stays open, so the test has to close it or the click on tbAdd might
        // not return. The call is queued so that the box can finish closing first.
        QMetaObject::invokeMethod(editor, "reject", Qt::QueuedConnection);
    });
    QTest::mouseClick(catalogue.button("tbAdd"), Qt::LeftButton);
    QVERIFY(answerer.waitDone(WAIT_MS));

    QCOMPARE(title, QStringLiteral("Кассир"));
    QCOMPARE(fields, QStringList({"", "", "", ""}));
    QCOMPARE(ticked, QStringList());
    // The letter and the space of "77a0 8" were rejected one by one while the digits around them
    // were accepted.
    QCOMPARE(typed, QStringLiteral("7708"));
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Редактирование кассира"));
    QCOMPARE(answerer.boxes().first().text, NOT_SUPPORTED);
    QVERIFY(openAfterBox);
    QCOMPARE(processedCount(daemon_.fx().daemonLog(), 8198, 1), before + 1);
}

// The editor's own rules, without a request: the INN validator only for a new cashier, the
// field limits, the masked password and the tab order to Save.
void TestLedgerlyCashierDialogs::editorFields()
{
    // The model is never asked to load, so both editors can be built without a daemon. They differ
    // in that fresh gets no cashier and edit gets one.
    CashiersModel model;
    CashierDialog fresh(&model);
    Cashier cashier =
        CashierDaemon::makeCashier(9, QStringLiteral("Правка"), QStringLiteral("edit"),
                                   QStringLiteral("pw"), 99, Cashier::Reports | Cashier::Settings);
    // Letters would not pass as the INN of a new cashier. Showing them unchanged proves that the
    // editor leaves a stored value alone.
    cashier.setInn(QStringLiteral("abc"));
    CashierDialog edit(&model, cashier);
    QVERIFY(fresh.findChild<QLineEdit *>(QStringLiteral("leInn"))->validator() != nullptr);
    QVERIFY(edit.findChild<QLineEdit *>(QStringLiteral("leInn"))->validator() == nullptr);
    QCOMPARE(lineText(&edit, "leInn"), QStringLiteral("abc"));
    QCOMPARE(edit.findChild<QLineEdit *>(QStringLiteral("lePassword"))->echoMode(),
             QLineEdit::Password);
    QStringList ticked;
    for (const QString &box : BOXES) {
        if (edit.findChild<QCheckBox *>(box)->isChecked())
            ticked << box;
    }
    // Two rights tick exactly their two boxes, listed in the order of BOXES.
    QCOMPARE(ticked, QStringList({"cbAllowReports", "cbAllowSettings"}));
    QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("leName"))->maxLength(), 256);
    QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("leLogin"))->maxLength(), 32);
    QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("lePassword"))->maxLength(), 32);
    QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("leInn"))->maxLength(), 12);
    auto *save = fresh.findChild<QPushButton *>(QStringLiteral("pbSave"));
    // With autoDefault the button can act as the dialog's default button, which is how Enter in a
    // text field saves.
    QVERIFY(save->autoDefault());
    QWidget *beforeSave =
        fresh.findChild<QCheckBox *>(QStringLiteral("cbAllowOfflineNotifications"));
    // The focus chain is what Tab follows, so Save comes directly after the last check box.
    QCOMPARE(beforeSave->nextInFocusChain(), save);
}

// With inactive cashiers: active rows first, each group by id, with their two icons.
void TestLedgerlyCashierDialogs::fakeOrderAndIcons()
{
    useFake();
    // Sent out of order on purpose: ids 7, 4, 2, 1, 20. Those with permissions, 1, 4 and 20, must
    // come first, and then 2 and 7, whose permissions are 0.
    const QVariantList list = {cashierMap(7, "g", QStringLiteral("Гусев"), 0),
                               cashierMap(4, "d", QStringLiteral("Дьяков"), 1),
                               cashierMap(2, "b", QStringLiteral("Белов"), 0),
                               cashierMap(1, "a", QStringLiteral("Агеев"), 3),
                               cashierMap(20, "su", QStringLiteral("СИС. АДМИН"), 8191)};
    fake_.setAnswer("GET", API + "loadcashiers.json", 200, answer({{"cashiers", list}}));
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    QCOMPARE(rowTexts(catalogue.model),
             QStringList({"[a] Агеев", "[d] Дьяков", "[su] СИС. АДМИН", "[b] Белов", "[g] Гусев"}));
    const QImage active = resourceImage(QStringLiteral(":/icons/active_cashier_48.png"));
    const QImage inactive = resourceImage(QStringLiteral(":/icons/invalid_cashier_48.png"));
    // Guards the loop below: if the two images were equal, for example both null, comparing the
    // icons could not tell active rows from inactive ones.
    QVERIFY(active != inactive);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(iconOf(catalogue.model, row), row < 3 ? active : inactive);
    QVERIFY(ledgerlytest::shot(&catalogue.dialog, QStringLiteral("catalogue-rows")));
}

// A successful save accepts the editor; the row appears in its sorted place from the answer,
// without another list request.
void TestLedgerlyCashierDialogs::fakeSaveAddsRow()
{
    useFake();
    fake_.setAnswer(
        "GET", API + "loadcashiers.json", 200,
        answer({{"cashiers", QVariantList{cashierMap(1, "a", QStringLiteral("Агеев"), 1),
                                          cashierMap(9, "z", QStringLiteral("Зуев"), 1)}}}));
    // The new cashier's id comes from this answer. With 5 it belongs between the listed 1 and 9,
    // so a row merely appended at the end would fail the check.
    QVariantMap saved = cashierMap(5, "sidorova", QStringLiteral("Сидорова А.А."), 1);
    fake_.setAnswer("POST", API + "savecashier.json", 200, answer(saved));
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    // Counted after the first load, so any further list request made by the save would show as a
    // difference.
    const int loads = int(fakeRequests("loadcashiers.json").size());

    // Neither Accepted (1) nor Rejected (0), so the wait below can succeed only after finished()
    // has delivered a code.
    int result = -1;
    ModalAnswerer answerer;
    answerer.runOn<CashierDialog>([&](CashierDialog *editor) {
        LEDGERLY_HAS_CHILDREN(QLineEdit, editor, {"leName", "leLogin", "lePassword", "leInn"});
        LEDGERLY_HAS_CHILDREN(QCheckBox, editor, {"cbAllowReceipts"});
        typeCashier(editor, QStringLiteral("Сидорова А.А."), QStringLiteral("sidorova"),
                    QStringLiteral("Sd-2-secret"), QString());
        editor->findChild<QCheckBox *>(QStringLiteral("cbAllowReceipts"))->click();
        connect(editor, &QDialog::finished, this, [&result](int code) { result = code; });
        QTest::keyClick(editor->findChild<QLineEdit *>(QStringLiteral("leName")), Qt::Key_Enter);
    });
    QTest::mouseClick(catalogue.button("tbAdd"), Qt::LeftButton);
    QVERIFY(answerer.waitDone(WAIT_MS));
    QTRY_COMPARE_WITH_TIMEOUT(result, int(QDialog::Accepted), WAIT_MS);
    QVERIFY(answerer.boxes().isEmpty());
    QCOMPARE(rowTexts(catalogue.model),
             QStringList({"[a] Агеев", "[sidorova] Сидорова А.А.", "[z] Зуев"}));
    QCOMPARE(fakeRequests("loadcashiers.json").size(), loads);
    const QList<FakeDaemon::Request> saves = fakeRequests("savecashier.json");
    // An absolute count, not a difference: this is the first test that posts a save to the fake
    // daemon. A test doing so earlier would break it.
    QCOMPARE(saves.size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(saves.first().body)["cashier"].toObject();
    QCOMPARE(sent["name"].toString(), QStringLiteral("Сидорова А.А."));
    QCOMPARE(sent["login"].toString(), QStringLiteral("sidorova"));
    QCOMPARE(sent["password"].toString(), QStringLiteral("Sd-2-secret"));
    // toVariant().toInt() reads the value whether it was sent as a JSON number or as a string.
    QCOMPARE(sent["permissions"].toVariant().toInt(), 1);
}

// The rights without a box, the id, the server id and the PIN are saved as the cashier had
// them; Close changes nothing.
void TestLedgerlyCashierDialogs::fakeEditKeepsHiddenFields()
{
    useFake();
    // The sum is 6178. Bit 1 is left out so that ticking cbAllowReceipts later adds it.
    QVariantMap stored = cashierMap(6, "kept", QStringLiteral("Хранимый"), 32 | 2048 | 4096 | 2);
    stored["serverId"] = 0;
    stored["pin"] = 6606;
    stored["inn"] = "7708123456";
    stored["password"] = EDITED_PASSWORD;
    fake_.setAnswer("GET", API + "loadcashiers.json", 200,
                    answer({{"cashiers", QVariantList{stored}}}));
    QVariantMap savedBack = stored;
    savedBack["name"] = QStringLiteral("Хранимый Н.");
    fake_.setAnswer("POST", API + "savecashier.json", 200, answer(savedBack));
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    // Saves from earlier tests may be in the record, so the new one is awaited as one more than
    // this.
    const int saves = int(fakeRequests("savecashier.json").size());

    ModalAnswerer answerer;
    QStringList shown;
    answerer.runOn<CashierDialog>([&](CashierDialog *editor) {
        LEDGERLY_HAS_CHILDREN(QLineEdit, editor, {"leName", "leLogin", "lePassword", "leInn"});
        LEDGERLY_HAS_CHILDREN(QCheckBox, editor, {"cbAllowReceipts"});
        LEDGERLY_HAS_CHILDREN(QPushButton, editor, {"pbSave"});
        for (const char *name : {"leName", "leLogin", "lePassword", "leInn"})
            shown << lineText(editor, name);
        QVERIFY(ledgerlytest::shot(editor, QStringLiteral("editor-edit")));
        // The typing continues at the end of the name already there, which gives the name that
        // savedBack and the final checks expect.
        ledgerlytest::typeText(editor->findChild<QLineEdit *>(QStringLiteral("leName")),
                               QStringLiteral(" Н."));
        editor->findChild<QCheckBox *>(QStringLiteral("cbAllowReceipts"))->click();
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("pbSave")),
                          Qt::LeftButton);
    });
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QRect rect = catalogue.list->visualRect(catalogue.model->index(0, 0));
    // A double click as the view gets it from a mouse: the first click presses the row.
    QTest::mouseClick(catalogue.list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(catalogue.list->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(answerer.waitDone(WAIT_MS));
    QTRY_COMPARE_WITH_TIMEOUT(fakeRequests("savecashier.json").size(), saves + 1, WAIT_MS);
    QCOMPARE(shown,
             QStringList({QStringLiteral("Хранимый"), "kept", EDITED_PASSWORD, "7708123456"}));
    const QJsonObject sent =
        QJsonDocument::fromJson(fakeRequests("savecashier.json").last().body)["cashier"].toObject();
    QCOMPARE(sent["id"].toVariant().toInt(), 6);
    QCOMPARE(sent["serverId"].toVariant().toInt(), 0);
    QCOMPARE(sent["pin"].toVariant().toInt(), 6606);
    // 6178 with the newly ticked bit 1 is 6179: the other rights pass through the editor
    // unchanged.
    QCOMPARE(sent["permissions"].toVariant().toInt(), 32 | 2048 | 4096 | 2 | 1);
    QCOMPARE(sent["name"].toString(), QStringLiteral("Хранимый Н."));
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(catalogue.model),
                              QStringList({QStringLiteral("[kept] Хранимый Н.")}), WAIT_MS);
}

// The daemon's removal answer drops the cashier it names.
void TestLedgerlyCashierDialogs::fakeRemoval()
{
    useFake();
    fake_.setAnswer(
        "GET", API + "loadcashiers.json", 200,
        answer({{"cashiers", QVariantList{cashierMap(1, "a", QStringLiteral("Агеев"), 1),
                                          cashierMap(2, "b", QStringLiteral("Белов"), 1)}}}));
    // The answer names id 2, the cashier in the selected row 1, so the row that disappears is the
    // one the user chose.
    fake_.setAnswer("GET", API + "removecashier.json", 200, answer({{"cashierId", 2}}));
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    catalogue.selectRow(1);
    ModalAnswerer answerer;
    answerer.press(QMessageBox::Yes);
    QTest::mouseClick(catalogue.button("tbRemove"), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(catalogue.model), QStringList({"[a] Агеев"}), WAIT_MS);
    QVERIFY(catalogue.dialog.isEnabled());
    const QList<FakeDaemon::Request> removals = fakeRequests("removecashier.json");
    // Counted over all requests, which works because no other test sends a removal to the fake
    // daemon.
    QCOMPARE(removals.size(), 1);
    QVERIFY2(removals.first().query.contains(QStringLiteral("cashierid=2")),
             qPrintable(removals.first().query));
}

// A list request that fails: the box opens while the catalogue is still disabled, its OK can be
// pressed, and the list keeps what it showed.
void TestLedgerlyCashierDialogs::fakeReloadRefused()
{
    useFake();
    fake_.setAnswer(
        "GET", API + "loadcashiers.json", 200,
        answer({{"cashiers", QVariantList{cashierMap(1, "a", QStringLiteral("Агеев"), 1)}}}));
    Catalogue catalogue;
    QVERIFY(catalogue.open());
    // Replaced only after open() has succeeded, since open() needs a good first list. The result
    // is now 15, and its text is what the box must show.
    fake_.setAnswer("GET", API + "loadcashiers.json", 200,
                    answer({}, 15, QStringLiteral("Сервис еще не запущен")));
    bool parentDisabled = false;
    ModalAnswerer answerer;
    answerer.runOn<QMessageBox>([&](QMessageBox *box) {
        // Read inside the callback, because the catalogue is enabled again once the box is closed
        // and the state could not be seen afterwards.
        parentDisabled = !catalogue.dialog.isEnabled();
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        QVERIFY2(ok, qPrintable(ledgerlytest::describeWindow(box)));
        QVERIFY(ok->isEnabled());
        // A mouse event sent to the button itself shows that the box takes input although its
        // parent is disabled.
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(catalogue.button("tbReload"), Qt::LeftButton);
    QVERIFY(answerer.waitDone(WAIT_MS));
    QVERIFY(parentDisabled);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Справочник кассиров"));
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("Сервис еще не запущен"));
    QTRY_VERIFY_WITH_TIMEOUT(catalogue.dialog.isEnabled(), WAIT_MS);
    // The failed answer carried no cashiers, yet the old row must remain: a failure does not empty
    // the list.
    QCOMPARE(rowTexts(catalogue.model), QStringList({"[a] Агеев"}));
}

// No password or PIN in the program's log or the daemon's.
void TestLedgerlyCashierDialogs::noSecret()
{
    const QStringList logs = {ledgerlytest::readAll(ledgerlytest::programLogPath()),
                              daemon_.fx().daemonLog()};
    // The su password and PIN are taken from the fixture, not from constants. Comparing the
    // returned string, instead of testing a bool, lets a failure print what the search returned.
    QCOMPARE(ledgerlytest::secretInLogs(logs, daemon_.fx().suPassword(), daemon_.fx().suPin()),
             QString());
    QCOMPARE(ledgerlytest::secretInLogs(logs, KASSIR_PASSWORD, KASSIR_PIN), QString());
    QCOMPARE(ledgerlytest::secretInLogs(logs, EDITED_PASSWORD, 6606), QString());
    // This password was typed for new cashiers in two tests and has no PIN to go with it, so a
    // plain search of each log is enough.
    for (const QString &log : logs)
        QVERIFY(!log.contains(QStringLiteral("Sd-2-secret")));
}

// QTEST_MAIN creates the application object that the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLedgerlyCashierDialogs)
#include "tst_ledgerlycashierdialogs.moc"
