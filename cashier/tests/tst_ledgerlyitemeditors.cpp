// The editors of the position dialogs' side tabs, offscreen: the agent data tab and the industry
// requisites list with its requisite dialog, driven by QTest keys and clicks and grabbed.

#include "data/agentdata.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/agentdatawidget.h"
#include "widgets/industrypropertydialog.h"
#include "widgets/industrypropswidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using ledgerlytest::doubleClick;

// Both numbers carry a valid INN check digit, so only a deliberately spoiled field can make a save
// fail. For 1234567894 the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 over the first nine digits sum to
// 279, and 279 mod 11 is 4, the last digit. A replacement must pass the same sum.
const QString SUPPLIER_INN = QStringLiteral("1234567894");
const QString OPERATOR_INN = QStringLiteral("7704211201");

// The order matters twice: entry i pairs with entry i of LABELS, and enabledFields() lists names
// in this order, which the expected strings of agentRows_data() repeat literally.
const QStringList FIELDS = {"leProviderInn",       "leProviderName",    "leProviderPhones",
                            "leOperatorName",      "leOperatorAddress", "leOperatorInn",
                            "leOperation",         "leOperatorPhones",  "leAgentPhones",
                            "lePaysOperatorPhones"};
// Index for index the labels of FIELDS. The names don't always match by prefix, as with
// leOperation and lOperationName, so the pairing rests on position alone.
const QStringList LABELS = {
    "lProviderInn", "lProviderName",  "lProviderPhones", "lOperatorName", "lOperatorAddress",
    "lOperatorInn", "lOperationName", "lOperatorPhones", "lAgentPhones",  "lPayOperatorPhones"};

QLineEdit *edit(QWidget *w, const QString &name)
{
    return w->findChild<QLineEdit *>(name);
}

// Typed key by key into an enabled field; a disabled one takes the text as it is.
void type(QWidget *w, const QString &name, const QString &text)
{
    // The old text is cleared first because typed keys add to what is there. Keys don't reach a
    // disabled field, hence setText() for that case, which also bypasses any validator.
    QLineEdit *e = edit(w, name);
    e->clear();
    if (e->isEnabled())
        ledgerlytest::typeText(e, text);
    else
        e->setText(text);
}

// The rows' enabled fields as a bit set over FIELDS.
QString enabledFields(QWidget *w)
{
    // Returns the names of the enabled fields joined by spaces, in FIELDS order, or an empty
    // string when all are off.
    QStringList on;
    for (int i = 0; i < FIELDS.size(); ++i) {
        const bool field = edit(w, FIELDS.at(i))->isEnabled();
        const bool label = w->findChild<QLabel *>(LABELS.at(i))->isEnabled();
        // A label whose state differs from its field's yields a text that equals no expected list,
        // so the caller's QCOMPARE fails and prints the field's name.
        if (field != label)
            return QStringLiteral("label and field differ: ") + FIELDS.at(i);
        if (field)
            on << FIELDS.at(i);
    }
    return on.join(QLatin1Char(' '));
}

// Fills everything a bank agent needs with acceptable values; lePaysOperatorPhones belongs to the
// payment rows and stays empty. The agent row must be chosen before the call, since type() treats
// enabled and disabled fields differently.
void fillBankAgent(QWidget *w)
{
    type(w, "leProviderInn", SUPPLIER_INN);
    type(w, "leProviderName", "ООО Поставщик");
    // Mixes a phone without the plus and one with it, parted by a comma and a space, so a save
    // must accept both spellings.
    type(w, "leProviderPhones", "79990000001, +79990000002");
    type(w, "leAgentPhones", "79990000003");
    type(w, "leOperatorPhones", "79990000004");
    type(w, "leOperatorInn", OPERATOR_INN);
    type(w, "leOperatorName", "Оператор перевода");
    type(w, "leOperatorAddress", "г. Москва, ул. Лесная, 5");
    type(w, "leOperation", "Перевод");
}

} // namespace

// Qt Test runs initTestCase() first and then the slots in declaration order, feeding agentRows()
// and agentChecks() once per row of their _data() partners. Each test builds its own widget, so
// none depends on what an earlier one left behind.
class TestLedgerlyItemEditors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void agentNew();
    void agentRows_data();
    void agentRows();
    void agentChecks_data();
    void agentChecks();
    void agentLoadSave();
    void agentOddFlag();
    void propertyDialog();
    void propsWidget();
};

void TestLedgerlyItemEditors::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
}

void TestLedgerlyItemEditors::agentNew()
{
    AgentDataWidget w;
    w.resize(505, 575);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *cb = w.findChild<QComboBox *>("cbAgentFlag");
    QCOMPARE(cb->count(), 8);
    QCOMPARE(cb->currentText(), "НЕ АГЕНТ");
    QCOMPARE(cb->itemText(4), "ПЛАТЕЖНЫЙ СУБАГЕНТ");
    QVERIFY(cb->isEnabled());
    // An empty result proves two things at once: no field is enabled, and each label is disabled
    // along with its field.
    QCOMPARE(enabledFields(&w), QString());
    QCOMPARE(edit(&w, "leProviderInn")->maxLength(), 12);
    QCOMPARE(edit(&w, "leOperatorInn")->maxLength(), 12);
    // The field takes far more than a save allows: agentChecks() has 64 characters accepted and 65
    // refused for a bank agent. The length rule is thus enforced by save(), not by the input.
    QCOMPARE(edit(&w, "leOperatorName")->maxLength(), 256);
    QVERIFY(edit(&w, "leProviderInn")->validator());
    // The spy is attached before save(), so a signal emitted during the call is counted.
    QSignalSpy errors(&w, &AgentDataWidget::error);
    QVERIFY(w.save());
    QVERIFY(w.toMap().isEmpty());
    QCOMPARE(errors.count(), 0);

    // The INN fields take digits only, at most 12.
    cb->setCurrentIndex(1);
    // A 12-digit text must be a valid number: a wrong last digit is refused.
    QTest::keyClicks(edit(&w, "leProviderInn"), "50ab01007321845");
    // The letters are dropped, leaving 5001007321845. The first eleven digits go in, the 4 is
    // refused as twelfth because the check digit would be wrong, and the 5 that follows completes
    // a valid number. The keys arrive only because row 1 enabled the field.
    QCOMPARE(edit(&w, "leProviderInn")->text(), "500100732185");
    QVERIFY(ledgerlytest::shot(&w, "agentdata_bank"));

    // Back to no agent: fields off, their text kept, still an empty map.
    cb->setCurrentIndex(0);
    QCOMPARE(enabledFields(&w), QString());
    QCOMPARE(edit(&w, "leProviderInn")->text(), "500100732185");
    QVERIFY(w.save());
    QVERIFY(w.toMap().isEmpty());
    // providerInn() reads the field whatever the row, whereas toMap() leaves the number out when
    // there is no agent.
    QCOMPARE(w.providerInn(), "500100732185");
}

void TestLedgerlyItemEditors::agentRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("enabled");
    // The supplier's three fields are common to all seven agent kinds; bank and payment kinds add
    // their own. The names must keep the FIELDS order, as the comparison is of whole strings.
    const QString supplier = "leProviderInn leProviderName leProviderPhones";
    const QString bank = supplier
                         + " leOperatorName leOperatorAddress leOperatorInn leOperation"
                           " leOperatorPhones leAgentPhones";
    const QString pay = supplier + " leAgentPhones lePaysOperatorPhones";
    QTest::newRow("bank agent") << 1 << bank;
    QTest::newRow("bank subagent") << 2 << bank;
    QTest::newRow("pay agent") << 3 << pay;
    QTest::newRow("pay subagent") << 4 << pay;
    QTest::newRow("attorney") << 5 << supplier;
    QTest::newRow("commission agent") << 6 << supplier;
    QTest::newRow("agent") << 7 << supplier;
    // Reached from row 7, this case checks that the supplier fields are switched off again, not
    // merely that they start off.
    QTest::newRow("no agent") << 0 << QString();
}

void TestLedgerlyItemEditors::agentRows()
{
    QFETCH(int, row);
    QFETCH(QString, enabled);
    AgentDataWidget w;
    auto *cb = w.findChild<QComboBox *>("cbAgentFlag");
    // Starting from row 7 makes row 0 a real change. A combo box reports no index change when the
    // index stays the same, so without this step the "no agent" case would only see the initial
    // state.
    cb->setCurrentIndex(7);
    cb->setCurrentIndex(row);
    QCOMPARE(enabledFields(&w), enabled);
    QCOMPARE(w.agentFlag(), AgentDataWidget::flagOfRow(row));
}

void TestLedgerlyItemEditors::agentChecks_data()
{
    // Each case names the combo row, the one field to overwrite after a valid fill, its new text
    // and the start of the expected error. An empty message means the save must succeed.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no supplier INN")
        << 1 << "leProviderInn" << QString() << "Некорректный ИНН поставщика";
    // With the 64-character case below, this pins the limit from both sides.
    QTest::newRow("operator name 65") << 1 << "leOperatorName" << QString(65, QChar(u'О'))
                                      << "Реквизит 1026 (наименование оператора перевода)";
    QTest::newRow("bank operation 25") << 2 << "leOperation" << QString(25, QLatin1Char('x'))
                                       << "Реквизит 1044 (операция банковского платежного агента)";
    // Row 5 is an attorney: the supplier's data is still checked for a kind that has no agent
    // data.
    QTest::newRow("no supplier name")
        << 5 << "leProviderName" << QString() << "Реквизит 1225 (наименование поставщика)";
    QTest::newRow("operator name 64")
        << 1 << "leOperatorName" << QString(64, QChar(u'О')) << QString();
    // The agent data of an attorney is neither checked nor kept.
    QTest::newRow("attorney, long operator name")
        << 5 << "leOperatorName" << QString(65, QChar(u'О')) << QString();
}

void TestLedgerlyItemEditors::agentChecks()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    AgentDataWidget w;
    // The row comes first so that the fill types into the fields it enables. Then a single field
    // is overwritten, which leaves at most one fault and makes exactly one error the right count.
    w.findChild<QComboBox *>("cbAgentFlag")->setCurrentIndex(row);
    fillBankAgent(&w);
    type(&w, field, text);
    // Proves that the field took the text whole. A silently shortened 65-character name would
    // otherwise pass the save and hide the limit.
    QCOMPARE(edit(&w, field)->text(), text);
    // Created after the typing, so only what save() emits is counted.
    QSignalSpy errors(&w, &AgentDataWidget::error);
    QCOMPARE(w.save(), message.isEmpty());
    if (message.isEmpty()) {
        const QVariantMap map = w.toMap();
        QCOMPARE(map.value("agentFlag").toInt(), AgentDataWidget::flagOfRow(row));
        // The agentData key is present for the bank and payment rows, 1 to 4; an attorney's map at
        // row 5 lacks it even though the operator fields hold text.
        QCOMPARE(map.contains("agentData"), row <= 4);
        QCOMPARE(errors.count(), 0);
        return;
    }
    QCOMPARE(errors.count(), 1);
    // Only the beginning is compared, so the widget may add details after it; on failure the full
    // message is printed.
    QVERIFY2(errors.at(0).at(0).toString().startsWith(message),
             qPrintable(errors.at(0).at(0).toString()));
    // A refused save leaves no partial map, and the user's text stays in the field to be
    // corrected.
    QVERIFY(w.toMap().isEmpty());
    QCOMPARE(edit(&w, field)->text(), text);
}

void TestLedgerlyItemEditors::agentLoadSave()
{
    ProviderData provider(QVariantMap{{"name", "ИП Иванов"},
                                      {"phones", QStringList{"+79990000001", "+79990000002"}}});
    // The short +7999005 must survive loading and saving unchanged, next to a full-length number.
    AgentData agent(QVariantMap{{"agentPhones", QStringList{"+79990000003"}},
                                {"paysOperatorPhones", QStringList{"+79990000004", "+7999005"}}});
    AgentDataWidget w;
    // Flag 8 is combo row 4, the payment subagent: flags and row numbers differ, and flagOfRow()
    // gives the flag for a row.
    w.setAgentFlag(8);
    w.setProviderInn(SUPPLIER_INN);
    w.setProviderData(provider);
    w.setAgentData(agent);
    QCOMPARE(w.findChild<QComboBox *>("cbAgentFlag")->currentText(), "ПЛАТЕЖНЫЙ СУБАГЕНТ");
    QCOMPARE(edit(&w, "leProviderInn")->text(), SUPPLIER_INN);
    // Loaded phones are joined by a bare comma, without the space a user may type.
    QCOMPARE(edit(&w, "leProviderPhones")->text(), "+79990000001,+79990000002");
    QCOMPARE(edit(&w, "lePaysOperatorPhones")->text(), "+79990000004,+7999005");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(ledgerlytest::shot(&w, "agentdata_subagent"));

    // Typed without the plus, a phone comes back with it.
    type(&w, "leAgentPhones", "79990000003");
    QVERIFY(w.save());
    const QVariantMap map = w.toMap();
    QCOMPARE(map.value("agentFlag").toInt(), 8);
    QCOMPARE(map.value("providerInn").toString(), SUPPLIER_INN);
    // Whole maps are compared, so a lost, added or altered key fails. The agent's map can only
    // match if the retyped 79990000003 is saved as +79990000003.
    QCOMPARE(map.value("providerData").toMap(), provider.toMap());
    QCOMPARE(map.value("agentData").toMap(), agent.toMap());
    QCOMPARE(w.agentData().agentPhones(), QStringList{"+79990000003"});
}

void TestLedgerlyItemEditors::agentOddFlag()
{
    // Two bits at once are no kind: no row, which counts as no agent.
    AgentDataWidget w;
    // Row 2 enables the bank fields first, so the check below shows that the odd flag switches
    // them off.
    w.findChild<QComboBox *>("cbAgentFlag")->setCurrentIndex(2);
    // 3 is 1 | 2. The combo box goes to index -1, and agentFlag() then answers 0 rather than
    // giving the 3 back.
    w.setAgentFlag(3);
    QCOMPARE(w.findChild<QComboBox *>("cbAgentFlag")->currentIndex(), -1);
    QCOMPARE(w.agentFlag(), 0);
    QCOMPARE(enabledFields(&w), QString());
    QVERIFY(w.save());
    QVERIFY(w.toMap().isEmpty());
}

void TestLedgerlyItemEditors::propertyDialog()
{
    IndustryPropertyDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *fed = dlg.findChild<QSpinBox *>("sbFed");
    auto *date = dlg.findChild<QDateEdit *>("dateEdit");
    auto *message = dlg.findChild<QLabel *>("lMessage");
    QPushButton *ok = dlg.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
    QCOMPARE(dlg.windowTitle(), "Отраслевой реквизит");
    QCOMPARE(fed->value(), 0);
    QCOMPARE(fed->maximum(), 72);
    QCOMPARE(date->date(), QDate(2000, 1, 1));
    // The dialog reports one fault at a time. As the fields are filled the message moves from 1262
    // to 1264 to 1265 and then empties; the default date raises none.
    QCOMPARE(message->text(), "Реквизит 1262 (идентификатор ФОИВ) имеет некорректное значение 0");
    QVERIFY(!ok->isEnabled());
    QVERIFY(ledgerlytest::shot(&dlg, "industryproperty_new"));

    // The identifier stops at 72.
    fed->setValue(70);
    // From 70 the three key presses give 71, 72 and 72 again. setValue(99) is likewise clamped by
    // the spin box to its maximum.
    QTest::keyClick(fed, Qt::Key_Up);
    QTest::keyClick(fed, Qt::Key_Up);
    QTest::keyClick(fed, Qt::Key_Up);
    QCOMPARE(fed->value(), 72);
    fed->setValue(99);
    QCOMPARE(fed->value(), 72);

    fed->setValue(1);
    QVERIFY(!ok->isEnabled());
    QVERIFY(message->text().startsWith("Реквизит 1264 (номер документа основания)"));
    QTest::keyClicks(dlg.findChild<QLineEdit *>("leDocNum"), "12/3");
    QVERIFY(!ok->isEnabled());
    QVERIFY(message->text().startsWith("Реквизит 1265 (значение отраслевого реквизита)"));
    ledgerlytest::typeText(dlg.findChild<QLineEdit *>("leValue"), "Значение");
    QVERIFY(ok->isEnabled());
    QCOMPARE(message->text(), QString());
    // The identifier is kept as a string without leading zeros: 1 in the spin box becomes "1".
    QCOMPARE(dlg.industryProperty().fedId(), "1");
    QCOMPARE(dlg.industryProperty().docNumber(), "12/3");
    QVERIFY(ledgerlytest::shot(&dlg, "industryproperty_filled"));

    // A requisite shown is a requisite read back.
    IndustryProperty prop;
    prop.setFedId("72");
    prop.setDocDt(QDate(2025, 11, 30));
    prop.setDocNumber("N-7");
    prop.setValue("v");
    // Overwrites everything entered above. The new requisite is complete, so OK stays enabled.
    dlg.setIndustryProperty(prop);
    QCOMPARE(dlg.industryProperty().toMap(), prop.toMap());
    QVERIFY(ok->isEnabled());
}

void TestLedgerlyItemEditors::propsWidget()
{
    IndustryPropsWidget w;
    w.resize(527, 502);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *table = w.findChild<QTableView *>("tvIndustryProps");
    QAbstractItemModel *model = table->model();
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), "Значение отраслевого реквизита");

    // "+" opens a fresh requisite dialog; OK appends the requisite.
    ledgerlytest::ModalAnswerer answer;
    QString opened;
    // Starts as the wrong value, so the later check passes only if the lambda really read the
    // button.
    bool okAtStart = true;
    answer.runOn<IndustryPropertyDialog>([&](IndustryPropertyDialog *dlg) {
        LEDGERLY_HAS_CHILDREN(QDialogButtonBox, dlg, {"buttonBox"});
        LEDGERLY_HAS_CHILDREN(QSpinBox, dlg, {"sbFed"});
        LEDGERLY_HAS_CHILDREN(QDateEdit, dlg, {"dateEdit"});
        LEDGERLY_HAS_CHILDREN(QLineEdit, dlg, {"leDocNum", "leValue"});
        opened = dlg->windowTitle();
        QPushButton *ok =
            dlg->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        okAtStart = ok->isEnabled();
        dlg->findChild<QSpinBox *>("sbFed")->setValue(12);
        dlg->findChild<QDateEdit *>("dateEdit")->setDate(QDate(2024, 2, 29));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("leDocNum"), "77");
        ledgerlytest::typeText(dlg->findChild<QLineEdit *>("leValue"), "молочная продукция");
        // A failing QVERIFY returns from the function around it, here the lambda and not the test,
        // so the lambda must return void.
        QVERIFY(ledgerlytest::shot(dlg, "industryproperty_add"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QToolButton *>("tbAddIndustryProp"), Qt::LeftButton);
    QVERIFY(answer.waitDone());
    QCOMPARE(opened, "Отраслевой реквизит");
    QVERIFY(!okAtStart);
    QCOMPARE(model->rowCount(), 1);
    // Column 1 shows the date as day, month, year; a leap day is used, so the date must pass
    // through the editor intact.
    QCOMPARE(model->index(0, 1).data().toString(), "29.02.2024");
    QCOMPARE(w.propsList().value(0).fedId(), "12");
    QVERIFY(ledgerlytest::shot(&w, "industryprops_list"));

    // A double-click edits the row: Cancel changes nothing, OK replaces it in place.
    IndustryProperty second;
    second.setFedId("5");
    second.setDocDt(QDate(2025, 1, 2));
    second.setDocNumber("A");
    second.setValue("x");
    // Replaces the whole list: the requisite added through the dialog stays as row 0 and the new
    // one becomes row 1, the row edited below.
    w.setPropsList({w.propsList().value(0), second});
    QCOMPARE(model->rowCount(), 2);
    const QList<IndustryProperty> before = w.propsList();
    // visualRect() gives viewport coordinates, which is why the double-clicks go to the viewport.
    // One rectangle serves both, as the row keeps its place.
    const QRect cell = table->visualRect(model->index(1, 2));
    QString shownNumber;
    answer.runOn<IndustryPropertyDialog>([&](IndustryPropertyDialog *dlg) {
        LEDGERLY_HAS_CHILDREN(QDialogButtonBox, dlg, {"buttonBox"});
        LEDGERLY_HAS_CHILDREN(QLineEdit, dlg, {"leDocNum"});
        // Read before the edit, to show that the dialog opened with the row's own data and not
        // fresh.
        shownNumber = dlg->findChild<QLineEdit *>("leDocNum")->text();
        dlg->findChild<QLineEdit *>("leDocNum")->setText("B");
        QTest::mouseClick(
            dlg->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
    });
    doubleClick(table->viewport(), cell.center());
    QVERIFY(answer.waitDone());
    QCOMPARE(shownNumber, "A");
    // The number was changed to "B" before Cancel, so equality with the earlier copy shows that
    // the edit was dropped.
    QCOMPARE(w.propsList().value(1).toMap(), before.value(1).toMap());
    answer.runOn<IndustryPropertyDialog>([&](IndustryPropertyDialog *dlg) {
        LEDGERLY_HAS_CHILDREN(QDialogButtonBox, dlg, {"buttonBox"});
        LEDGERLY_HAS_CHILDREN(QLineEdit, dlg, {"leDocNum"});
        dlg->findChild<QLineEdit *>("leDocNum")->setText("B");
        QTest::mouseClick(
            dlg->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
    });
    doubleClick(table->viewport(), cell.center());
    QVERIFY(answer.waitDone());
    // The size shows that OK replaced the row instead of appending one, and the last comparison
    // that row 0 was left alone.
    QCOMPARE(w.propsList().size(), 2);
    QCOMPARE(w.propsList().value(1).docNumber(), "B");
    QCOMPARE(w.propsList().value(0).toMap(), before.value(0).toMap());

    // Removal takes the current row at once and asks nothing.
    table->setCurrentIndex(model->index(0, 0));
    QTest::mouseClick(w.findChild<QToolButton *>("tbRemoveIndustryProp"), Qt::LeftButton);
    QCOMPARE(w.propsList().size(), 1);
    QCOMPARE(w.propsList().value(0).fedId(), "5");
    // With no current row the button does nothing, even though the list still holds one requisite.
    table->setCurrentIndex(QModelIndex());
    QTest::mouseClick(w.findChild<QToolButton *>("tbRemoveIndustryProp"), Qt::LeftButton);
    QCOMPARE(w.propsList().size(), 1);
    QVERIFY(answer.boxes().isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestLedgerlyItemEditors)
#include "tst_ledgerlyitemeditors.moc"
