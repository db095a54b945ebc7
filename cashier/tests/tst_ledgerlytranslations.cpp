// Qt's own texts in the cashier program on a Russian desktop: the program's root, under the
// ru_RU locale, loads Qt's translations from its resources, and the standard buttons of its
// dialogs and message boxes read in Russian.

#include "ledgerlyroot.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "widgets/logindialog.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <cstdio>

class TestLedgerlyTranslations : public QObject
{
    Q_OBJECT

private slots:
    void translatorsLoaded();
    void standardButtons_data();
    void standardButtons();
    void loginDialog();
    void questionBox();
};

void TestLedgerlyTranslations::translatorsLoaded()
{
    QCOMPARE(QLocale::system().name(), QStringLiteral("ru_RU"));
    // One translator a name: Qt's three loaded from ":/translations", the program's own
    // (its texts stand in Russian in the source) not shipped.
    const QList<QTranslator *> translators = LedgerlyRoot::instance()->findChildren<QTranslator *>(
        QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(translators.size(), 4);
    QStringList loaded;
    for (const QTranslator *translator : translators) {
        if (!translator->isEmpty())
            loaded << QFileInfo(translator->filePath()).fileName();
    }
    QCOMPARE(loaded, QStringList({"qtmultimedia_ru.qm", "qt_ru.qm", "qtbase_ru.qm"}));
    // The program's own texts are not touched by them.
    QCOMPARE(QCoreApplication::translate("CashboxStatusWrapper", "%1 ч"), QStringLiteral("%1 ч"));
}

void TestLedgerlyTranslations::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("close") << int(QDialogButtonBox::Close) << QStringLiteral("Закрыть");
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
    QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Отмена");
    QTest::newRow("save") << int(QDialogButtonBox::Save) << QStringLiteral("Сохранить");
}

void TestLedgerlyTranslations::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(box.button(QDialogButtonBox::StandardButton(button))->text().remove(QLatin1Char('&')),
             text);
}

void TestLedgerlyTranslations::loginDialog()
{
    // No daemon is set: the dialog asks for nothing and only shows its form.
    LoginDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Close)->text().remove(QLatin1Char('&')),
             QStringLiteral("Закрыть"));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("login-ru")));
}

void TestLedgerlyTranslations::questionBox()
{
    ledgerlytest::ModalAnswerer answer;
    bool shot = false;
    answer.runOn<QMessageBox>([&shot](QMessageBox *box) {
        shot = ledgerlytest::shot(box, QStringLiteral("question-ru"));
        QVERIFY2(ledgerlytest::clickButton(box, QMessageBox::No),
                 qPrintable(ledgerlytest::describeWindow(box)));
    });
    const auto result =
        QMessageBox::question(nullptr, QStringLiteral("Формирование чека"),
                              QStringLiteral("Чек будет погашен наличными без сдачи. Продолжить?"),
                              QMessageBox::Yes | QMessageBox::No);
    QVERIFY(answer.waitDone());
    QCOMPARE(result, QMessageBox::No);
    QVERIFY(shot);
    QCOMPARE(answer.boxes().size(), 1);
    QStringList texts = answer.boxes().first().buttons;
    texts.sort();
    QCOMPARE(texts, QStringList({"Да", "Нет"}));
}

int main(int argc, char *argv[])
{
    // A Russian desktop: the system locale the program loads its translations by.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANG", "ru_RU.UTF-8");
    qunsetenv("LANGUAGE");
    int programArgc = 1;
    char name[] = "ledgerly";
    char *programArgv[] = {name, nullptr};
    LedgerlyRoot root(programArgc, programArgv, "ledgerly");
    if (!root.init()) {
        std::fprintf(stderr, "FAIL: the root's init\n");
        return 1;
    }
    TestLedgerlyTranslations tests;
    const int result = QTest::qExec(&tests, argc, argv);
    root.release();
    return result;
}

#include "tst_ledgerlytranslations.moc"
