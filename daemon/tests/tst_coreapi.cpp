/*
 * Pins down what clients of the core API and readers of its log depend on: error numbers and their
 * texts, operation numbers, the map forms of CoreTransaction and CoreApiResult, and the masking
 * and shortening of logged values. The table EXPECTED holds the texts; ownTexts() checks each
 * entry, and onlyListedCodesHaveTexts() uses it again to show that the codes around them get the
 * generic text. Transaction tests mostly start from validTransaction() and change one thing at a
 * time. The tests keep no shared state that changes, so they do not depend on their order.
 */
#include <QtTest>

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "tests/testsupport.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

// Has to stand outside any namespace, because the macro specialises a template of Qt's global
// namespace.
Q_DECLARE_METATYPE(CoreApiConst::ErrorCode)

namespace {

using namespace CoreApiConst;

// The code is 64 bits wide, so negative and very large codes fit without a cast. The text is a
// UTF-8 literal, converted with fromUtf8() where it is used.
struct Expected
{
    qint64 code;
    const char *text;
};

// Every code with a message of its own, and that message, letter for letter.
const Expected EXPECTED[] = {
    {1, "Команда не поддерживается"},
    {2, "Некорректный формат суммы"},
    {4, "Некорректные данные кассира"},
    {5, "Некорректный тип транзакции"},
    {6, "Некорректный ФД"},
    {7, "Пустой идентификатор транзакции"},
    {8, "Некорректное значение реквиита"},
    {9, "Вставлен ФН, зарегистрированный в составе другой ККТ"},
    {10, "Некореектный заводской номер ККТ"},
    {11, "Некорректное значение реквизита"},
    {12, "Некорректное значение ИНН пользователя"},
    {13, "Некорректное значение РНМ"},
    {14, "Доступ запрещен"},
    {15, "Сервис ядра не доступен"},
    {16, "Ошибка записи заводского номера"},
    {17, "Заводской номер уже записан"},
    {18, "Нет заводского номера"},
    {19, "Не установлен фискальный модуль"},
    {20, "Ошибка фискализации ККТ"},
    {21, "Ошибка чтения из БД"},
    {22, "Ошибка записи в БД"},
    {23, "ККТ не фискализирована"},
    {24, "Смена уже открыта"},
    {25, "Смена закрыта"},
    {26, "Смена превысила 24 часа"},
    {27, "Ошибка кодирования чека"},
    {28, "Сумма оплаты картой превышает сумму по чеку"},
    {29, "Не достаточно средств для оплаты чека"},
    {30, "Пустой статус ФН"},
    {31, "Ошибка обмена с ФН"},
    {32, "В ФН есть неотправленные документы"},
    {33, "Не хватает реквизитов"},
    {34, "Не указана цена единицы предмета расчета"},
    {35, "Некорректное значение цены единицы предметы расчета"},
    {36, "Некорректное значение цены предмета расчета"},
    {37, "Некорректное значение количества предмета расчета"},
    {38, "Пустое поле наименования товара"},
    {39, "Некорректное значение данных агента"},
    {40, "Некорректное значение ИНН поставщика"},
    {41, "Не указаны данные поставщика"},
    {42, "Некорректное значение единицы измерения предмета расчета"},
    {43, "Некорректное значение ставки НДС"},
    {44, "Ошибка сервера обновления ключей"},
    {45, "В чеке нет предметов расчета"},
    {46, "Чек не оплачен"},
    {47, "Переплата по чеку"},
    {48, "Указана некорректная налоговая система"},
    {49, "Некорректная сумма по чеку"},
    {50, "Не указана причина коррекции"},
    {51, "Слишком длинный код маркировки"},
    {52, "Работа с кодами маркировки не поддерживается"},
    {53, "Не указан код маркировки"},
    {54, "Неожиданный реквизит"},
    {55, "Нет связи с сервером проверки КМ"},
    {56, "Ошибка проверки кода маркироваки в ФН"},
    {57, "Ошибка проверки кода маркировки на сервере ОИСМ"},
    {58, "Только для автономного режима"},
    {59, "Ошибка создания файла экспорта уведомлений в автономном режиме"},
    {60, "Текущая версия ФФД ФН не поддерживается"},
    {61, "Текущая версия ФФД не поддерживается"},
    {62, "Ошибка чтения версии ФФД"},
    {63, "Ошибка внутреннего хранилища"},
    {64, "Документ с таким externalId уже существует"},
    {65, "В ККТ есть недопечатанный документ"},
    {66, "Нет запрашиваемых данных"},
    {67, "Ошибка загрузки статуса обновления ключей"},
    {69, "Ошибка разбора предмета расчета"},
    {70, "Запрошенный раздел настроек не поддерживается"},
    {71, "Сумма по чеку превышает разрешенную"},
    {72, "На аппарате установлены две версии ККТ (для ФФД 1.05 и ФФД 1.2). Должна быть установлена "
         "только одна из версий!"},
    {80, "Не достаточно наличных в кассе!"},
    {511, "Странноватая ошибка"},
    {975, "Ошибка принтера"},
    {1000, "Ошибка принтера"},
    {1001, "Ошибка принтера"},
    {1002, "Ошибка печати текста"},
    {1003, "Ошибка печати изображения"},
    {1004, "Принтер занят"},
    {1005, "Нет бумаги"},
    {1006, "Ошибка принтера"},
    {1007, "Ошибка принтера"},
    {1008, "Перегрев головки принтера"},
    {1009, "Ошибка API принтера"},
    {1010, "Нет шрифтов для принтера"},
    {1011, "Ошибка контроллера принтера"},
    {1281, "Неизвестная команда ФН (01h)"},
    {1282, "Другое состояние ФН (02h)"},
    {1283, "Отказ ФН (03h)"},
    {1284, "Отказ КС (04h)"},
    {1285, "Параметры команды не соответствуют сроку жизни ФН (05h)"},
    {1286, "Переполнение ФН (06h)"},
    {1287, "Некорректная дата и/или время (07h)"},
    {1288, "Нет запрошенных данных (08h)"},
    {1289, "Некорректное значение параметров команды (09h)"},
    {1290, "Некорректная команда (0Ah)"},
    {1291, "Неразрешенные реквизиты (0Bh)"},
    {1292, "Дублирование данных (0Ch)"},
    {1293, "Отсутствуют данные, необходимые для корректного учета в ФН (0Dh)"},
    {1294, "Количество позиций в документе, превысило допустимый предел (0Eh)"},
    {1296, "Превышение размеров TLV данных (10h)"},
    {1297, "Нет транспортного соединения (11h)"},
    {1298, "Исчерпан ресурс ФН (12h)"},
    {1300, "Ограничение ресурса ФН(14h)"},
    {1301, "Таймаут передачи документа (15h)"},
    {1302, "Превышена продолжительность смены (16h)"},
    {1303, "Некорректные данные о промежутке времени между фискальными документами (17h)"},
    {1304, "Некорректный реквизитпереданный ККТ в ФН (18h)"},
    {1305, "Реквизит не соответствует установкам при регистрации (19h)"},
    {1312, "Код обработки ответа в ФН: некорректный ответ (20h)"},
    {1315, "Отрицательный ответ сервиса обновления ключей проверки КМ(23h)"},
    {1316, "Неизвестный ответ сервиса обновления ключей проверки кодов проверки (24h)"},
    {1328, "Требуется повтор процедуры обновления ключей проверки КМ (30h)"},
    {1330, "Запрещена работа с маркированным товарами (32h)"},
    {1331, "Неверная последовательность команд при работе с маркированными товарами (33h)"},
    {1332, "Работа с маркированными товарами временно заблокирована (34h)"},
    {1333, "Переполнена таблица проверки кодов маркировки (35h)"},
    {1334, "Превышен период 90 дней современи последнего обновления ключей проверки (36h)"},
    {1340, "В блоке TLV отсутствуют необходимые реквизиты (3Ch)"},
    {1342, "В реквизите 2007 содержится КМ, который ранее не проверялся в ФН (3Eh)"},
    {1533, "Ошибка разбора ответа от ФН"},
    {1534, "Нет связи с ФН"},
    {1535, "Неопределенная ошибка ФН"},
    {268435457, "Ошибка доступ к сервису"},
    {536870913, "ККТ не готова"},
};

// Looks a code up in EXPECTED. A null string is returned for a code that is not listed, and own,
// if given, states plainly whether an entry was found.
QString expectedText(qint64 code, bool *own = nullptr)
{
    for (const Expected &e : EXPECTED) {
        if (e.code == code) {
            if (own)
                *own = true;
            return QString::fromUtf8(e.text);
        }
    }
    if (own)
        *own = false;
    return QString();
}

// The text expected for a code without one of its own. The caller writes the hex digits out by
// hand, so the test does not repeat the formatting it checks: code 68 is 0x44 and is passed as
// "0044".
QString generic(const char *hex)
{
    return QStringLiteral("Ошибка №") + QLatin1String(hex);
}

// Fills in login, password, uid and operation, the four things that isValid() looks at. The
// operation is a plain number with a cast, so that tests can also pass values that RemoteCommand
// does not name.
CoreTransaction validTransaction(quint32 op = OpReceipt)
{
    CoreTransaction t;
    t.setCashierLogin(QStringLiteral("ivanova"));
    t.setCashierPassword(QStringLiteral("1234"));
    t.setOperation(static_cast<RemoteCommand>(op));
    t.setUid(QStringLiteral("u-1"));
    return t;
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. The other slots run
// once.
class TestCoreApi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void ownTexts_data();
    void ownTexts();
    void genericTexts_data();
    void genericTexts();
    void onlyListedCodesHaveTexts();
    void replyCodes_data();
    void replyCodes();
    void operationCodes();

    void requestChecks_data();
    void requestChecks();
    void successLeavesCodeAndText();
    void defaultTransactionMap();
    void parseMap_data();
    void parseMap();
    void transactionRoundTrip();
    void transactionFromOperationAndMap();
    void transactionIdAndEquality();
    void genUid();
    void clientTimeout();
    void transactionLogMapHasNoCredentials();

    void secretKeys_data();
    void secretKeys();
    void logSafeNested();
    void maskedInputWithinBound();
    void logInputEscapedAndCut_data();
    void logInputEscapedAndCut();

    void resultDefaults();
    void resultDescrAndMap();
    void resultFromMap_data();
    void resultFromMap();
    void resultRoundTrip();
};

void TestCoreApi::initTestCase()
{
    testsupport::useCLocale();
    // Notices a row lost from or added to the table. onlyListedCodesHaveTexts() expects the same
    // number, so a new message means changing both.
    QCOMPARE(int(std::size(EXPECTED)), 124);
}

// The code serves as the row name, so a failure report points straight at the message concerned.
void TestCoreApi::ownTexts_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("text");
    for (const Expected &e : EXPECTED)
        QTest::newRow(QByteArray::number(e.code).constData())
            << e.code << QString::fromUtf8(e.text);
}

void TestCoreApi::ownTexts()
{
    QFETCH(qint64, code);
    QFETCH(QString, text);
    QCOMPARE(CoreApiResult::errorText(static_cast<ErrorCode>(code)), text);
}

// Gaps in the table and values beyond it. The number is written in lower-case hex, filled with
// zeros to four digits but not cut to four: 70000 gives 11170.
void TestCoreApi::genericTexts_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("text");
    // 3, 68 and 81 lie directly beside listed codes, where a text given to a whole range would
    // show up.
    QTest::newRow("3") << qint64(3) << generic("0003");
    QTest::newRow("68") << qint64(68) << generic("0044");
    QTest::newRow("81") << qint64(81) << generic("0051");
    QTest::newRow("509") << qint64(509) << generic("01fd");
    QTest::newRow("1280 (0x500)") << qint64(1280) << generic("0500");
    // A gap within a run of listed codes: 1294 and 1296 have texts, 1295 has none.
    QTest::newRow("1295 (0x50F)") << qint64(1295) << generic("050f");
    QTest::newRow("1536") << qint64(1536) << generic("0600");
    QTest::newRow("70000") << qint64(70000) << generic("11170");
    QTest::newRow("0x10000002") << qint64(0x10000002) << generic("10000002");
    QTest::newRow("0x20000002") << qint64(0x20000002) << generic("20000002");
    QTest::newRow("max") << qint64(0x7FFFFFFF) << generic("7fffffff");
}

void TestCoreApi::genericTexts()
{
    QFETCH(qint64, code);
    QFETCH(QString, text);
    QCOMPARE(CoreApiResult::errorText(static_cast<ErrorCode>(code)), text);
}

// Every code from -16 to 2100 and the neighbours of the two large codes: a code outside the
// table above must take the generic text, and code 0 an empty (null) one.
void TestCoreApi::onlyListedCodesHaveTexts()
{
    // Success has a null text, not merely an empty one.
    QVERIFY(CoreApiResult::errorText(Ok).isNull());
    QList<qint64> codes;
    for (qint64 c = -16; c <= 2100; ++c)
        codes << c;
    // 0x10000001 is 268435457 and 0x20000001 is 536870913, the two large codes of the table. Their
    // neighbours on both sides must not share their texts.
    codes << 0x10000000 << 0x10000001 << 0x10000002 << 0x20000000 << 0x20000001 << 0x20000002;
    int own = 0;
    for (qint64 c : codes) {
        // Code 0 has neither its own nor a generic text, and was checked above.
        if (c == 0)
            continue;
        bool hasOwn = false;
        const QString expected = expectedText(c, &hasOwn);
        const QString actual = CoreApiResult::errorText(static_cast<ErrorCode>(c));
        if (hasOwn) {
            ++own;
            QCOMPARE(actual, expected);
        } else {
            QVERIFY2(actual.startsWith(QStringLiteral("Ошибка №")), qPrintable(QString::number(c)));
            // A code other than 0 shown as 0000 would mean that its number was lost on the way
            // into the text.
            QVERIFY2(actual != QStringLiteral("Ошибка №0000"), qPrintable(QString::number(c)));
        }
    }
    // Shows that the sweep met every entry of the table, so no listed code lies outside the tested
    // range.
    QCOMPARE(own, 124);
    // A negative code keeps its sign in the generic text.
    QVERIFY(CoreApiResult::errorText(static_cast<ErrorCode>(-1)).contains(QLatin1Char('-')));
}

// Each row gives a reply code, the error code it becomes, and the text. In these rows the number
// stays the same with one exception, 0x128.
void TestCoreApi::replyCodes_data()
{
    QTest::addColumn<int>("rep");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 0 << 0 << QString();
    // 0x128 is 296, which becomes 80. The next row shows that 80 itself stays 80, so two reply
    // codes lead to the same error.
    QTest::newRow("no cash 0x128")
        << 0x128 << 80 << QStringLiteral("Не достаточно наличных в кассе!");
    QTest::newRow("80 stays 80") << 80 << 80 << QStringLiteral("Не достаточно наличных в кассе!");
    QTest::newRow("fs 01") << 0x501 << 1281 << QStringLiteral("Неизвестная команда ФН (01h)");
    QTest::newRow("fs 08") << 0x508 << 1288 << QStringLiteral("Нет запрошенных данных (08h)");
    QTest::newRow("fs 3E")
        << 0x53E << 1342
        << QStringLiteral("В реквизите 2007 содержится КМ, который ранее не проверялся в ФН (3Eh)");
    // A reply in the 0x500 range without a text of its own keeps its number and gets the generic
    // text.
    QTest::newRow("fs 0F none") << 0x50F << 1295 << generic("050f");
    QTest::newRow("parse") << 0x5FD << 1533 << QStringLiteral("Ошибка разбора ответа от ФН");
    QTest::newRow("no link") << 0x5FE << 1534 << QStringLiteral("Нет связи с ФН");
    QTest::newRow("undefined") << 0x5FF << 1535 << QStringLiteral("Неопределенная ошибка ФН");
    QTest::newRow("no reply 0x1FD") << 0x1FD << 509 << generic("01fd");
    QTest::newRow("printer") << 1005 << 1005 << QStringLiteral("Нет бумаги");
    // The largest 16-bit value must pass unchanged and not turn negative.
    QTest::newRow("top") << 0xFFFF << 65535 << generic("ffff");
}

void TestCoreApi::replyCodes()
{
    QFETCH(int, rep);
    QFETCH(int, error);
    QFETCH(QString, text);
    const fs::RepCode code = static_cast<fs::RepCode>(rep);
    QCOMPARE(int(fromRepCode(code)), error);
    // Here errorText() gets the reply code itself and must answer as for the converted code: 0x128
    // gives the text of 80, not a generic 0128.
    QCOMPARE(CoreApiResult::errorText(code), text);
}

// The list is in numeric order, so its index gives the expected number. An operation inserted in
// the middle would shift those after it and fail here, because clients send these numbers.
void TestCoreApi::operationCodes()
{
    const QList<RemoteCommand> all = {OpGetCashierNames,
                                      OpCheckLogin,
                                      OpGetStatus,
                                      OpEmptyCommand,
                                      OpGetReceiptData,
                                      OpSaveCashier,
                                      OpOpenCycle,
                                      OpCloseCycle,
                                      OpDownloadCashiers,
                                      OpPrintPreRegReport,
                                      OpFiscalize,
                                      OpCleanFs,
                                      OpGetCounters,
                                      OpCalcReport,
                                      OpOfdExchange,
                                      OpFindFsDocument,
                                      OpFindOfdTicket,
                                      OpTlvDocument,
                                      OpRegArchiveDocument,
                                      OpRegArchiveTlvDocument,
                                      OpCloseFs,
                                      OpReceipt,
                                      OpCorrection,
                                      OpCheckLabel,
                                      OpGetOfdSettings,
                                      OpSetOfdSettings,
                                      OpGetOfflineNotifications,
                                      OpRemoveCashier,
                                      OpSelfTest,
                                      OpPrintNotPrinted,
                                      OpGetModelData,
                                      OpPrintText,
                                      OpXReport,
                                      OpFsReport,
                                      OpFullClean,
                                      OpCopyDocument,
                                      OpReadSettings,
                                      OpWriteSettings,
                                      OpCleanLabels,
                                      OpCashIn,
                                      OpCashOut};
    QCOMPARE(all.size(), 41);
    for (int i = 0; i < all.size(); ++i) {
        // The first entry is 0x2001 and the last, at index 40, is 0x2029.
        QCOMPARE(quint32(all.at(i)), quint32(0x2001 + i));
        ErrorCode code = Ok;
        QVERIFY(validTransaction(all.at(i)).isValid(code, nullptr, true));
    }
    // Two numbers written out in full, as a check on the list itself: index 21 gives 0x2016 and
    // index 14 gives 0x200F.
    QCOMPARE(quint32(OpReceipt), 0x2016u);
    QCOMPARE(quint32(OpOfdExchange), 0x200Fu);
    // Zero, the first number past the last operation, and two values that would be negative if
    // they were read as signed.
    for (quint32 bad : {0u, 0x202Au, 0x80000000u, 0xFFFFFFFFu}) {
        ErrorCode code = Ok;
        QVERIFY(!validTransaction(bad).isValid(code, nullptr, true));
        QCOMPARE(int(code), 5);
    }
}

// The rows fix the order of the checks as well as their results: cashier first, then uid, then
// operation. A record with several faults reports the first of them.
void TestCoreApi::requestChecks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<quint32>("operation");
    QTest::addColumn<bool>("needUid");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    const QString noCashier = QStringLiteral("Кассир с таким логином или паролем не существует");
    const QString noUid = QStringLiteral("Не задан уникальный ид транзакции");
    const QString noOp = QStringLiteral("Не задана операция");
    QTest::newRow("default record")
        << QString() << QString() << QString() << 0u << true << 4 << noCashier;
    // A password alone is not enough. The uid and the operation are bad too, yet the cashier's
    // code 4 is reported.
    QTest::newRow("no login, all else bad")
        << QString() << "p" << QString() << 0u << true << 4 << noCashier;
    QTest::newRow("no password") << "l" << QString() << "u" << 0x2016u << true << 4 << noCashier;
    QTest::newRow("uid before operation") << "l"
                                          << "p" << QString() << 0u << true << 7 << noUid;
    // A uid of blanks counts as missing, although the string is not empty.
    QTest::newRow("blank uid") << "l"
                               << "p"
                               << "   " << 0x2016u << true << 7 << noUid;
    // With needUid false an empty uid is accepted. It does not switch off the operation check, as
    // the row for 0x202A shows.
    QTest::newRow("empty uid not needed") << "l"
                                          << "p" << QString() << 0x2016u << false << 0 << QString();
    QTest::newRow("operation 0") << "l"
                                 << "p"
                                 << "u" << 0u << true << 5 << noOp;
    QTest::newRow("operation 0x202A") << "l"
                                      << "p"
                                      << "u" << 0x202Au << false << 5 << noOp;
    QTest::newRow("operation 0x2029") << "l"
                                      << "p"
                                      << "u" << 0x2029u << true << 0 << QString();
    // Accepted although it names no operation: the check refuses 0 and values above 0x2029, not
    // those between 0 and 0x2001.
    QTest::newRow("operation 1") << "l"
                                 << "p"
                                 << "u" << 1u << true << 0 << QString();
    QTest::newRow("negative operation") << "l"
                                        << "p"
                                        << "u" << 0xFFFFFFFFu << true << 5 << noOp;
}

void TestCoreApi::requestChecks()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, uid);
    QFETCH(quint32, operation);
    QFETCH(bool, needUid);
    QFETCH(int, code);
    QFETCH(QString, text);

    CoreTransaction t;
    t.setCashierLogin(login);
    t.setCashierPassword(password);
    t.setUid(uid);
    t.setOperation(static_cast<RemoteCommand>(operation));

    // Both outputs start with values that the check would not produce, so it shows whether they
    // were written. On success they have to stay as they were.
    ErrorCode got = ErrUnset;
    QString message = QStringLiteral("untouched");
    const bool ok = t.isValid(got, &message, needUid);
    QCOMPARE(ok, code == 0);
    if (code == 0) {
        QCOMPARE(int(got), int(ErrUnset));
        QCOMPARE(message, QStringLiteral("untouched"));
    } else {
        QCOMPARE(int(got), code);
        QCOMPARE(message, text);
        // Without a text pointer the code is still set.
        ErrorCode again = ErrUnset;
        QVERIFY(!t.isValid(again, nullptr, needUid));
        QCOMPARE(int(again), code);
    }
}

// The same rule with another starting code and with the third argument left at its default.
void TestCoreApi::successLeavesCodeAndText()
{
    ErrorCode code = ErrPrinterBusy;
    QString text = QStringLiteral("kept");
    QVERIFY(validTransaction().isValid(code, &text));
    QCOMPARE(code, ErrPrinterBusy);
    QCOMPARE(text, QStringLiteral("kept"));
}

// Fixes the shape of the map for an untouched record: which keys there are and the type of each
// value. clientId and params are not among the keys here, while transactionRoundTrip() shows them
// carried once they are set.
void TestCoreApi::defaultTransactionMap()
{
    const CoreTransaction t;
    QCOMPARE(int(t.operation()), 0);
    // True in a new record. A map without "printResult" sets it to false, as parseMap() checks.
    QVERIFY(t.printResult());
    QVERIFY(!t.toExt());
    QVERIFY(!t.briefReceipt());

    const QVariantMap m = t.toMap();
    const QStringList keys = {"briefReceipt", "externalId",  "login", "operation",
                              "password",     "printResult", "toExt", "uid"};
    QCOMPARE(m.keys(), keys);
    QCOMPARE(m.value("operation").typeId(), int(QMetaType::UInt));
    QCOMPARE(m.value("operation").toUInt(), 0u);
    // The flags are written as the integers 0 and 1, not as booleans.
    QCOMPARE(m.value("toExt").typeId(), int(QMetaType::Int));
    QCOMPARE(m.value("toExt").toInt(), 0);
    QCOMPARE(m.value("printResult").toInt(), 1);
    QCOMPARE(m.value("briefReceipt").toInt(), 0);
    // Unset texts are present as empty strings, so a receiver finds the key in any case.
    for (const char *k : {"uid", "externalId", "login", "password"}) {
        QCOMPARE(m.value(k).typeId(), int(QMetaType::QString));
        QVERIFY(m.value(k).toString().isEmpty());
    }
}

// The operation may arrive as an integer, a double or a text, and a value above 0x2029 becomes 0.
// The flags also take integers or booleans, and a missing flag reads as false.
void TestCoreApi::parseMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<quint32>("operation");
    QTest::addColumn<bool>("toExt");
    QTest::addColumn<bool>("printResult");
    QTest::addColumn<bool>("briefReceipt");

    QTest::newRow("empty") << QVariantMap() << 0u << false << false << false;
    QTest::newRow("0x2016") << QVariantMap{{"operation", 0x2016}} << 0x2016u << false << false
                            << false;
    QTest::newRow("0x202A") << QVariantMap{{"operation", 0x202A}} << 0u << false << false << false;
    // 8214 is 0x2016. JSON has a single number type, so integers can arrive as doubles.
    QTest::newRow("json double") << QVariantMap{{"operation", 8214.0}} << 0x2016u << false << false
                                 << false;
    // 8233 is 0x2029, the last operation, given as a decimal text.
    QTest::newRow("text") << QVariantMap{{"operation", "8233"}} << 0x2029u << false << false
                          << false;
    QTest::newRow("above, unsigned")
        << QVariantMap{{"operation", 0x7FFFFFFFu}} << 0u << false << false << false;
    QTest::newRow("printResult 1")
        << QVariantMap{{"printResult", 1}} << 0u << false << true << false;
    QTest::newRow("printResult 0")
        << QVariantMap{{"printResult", 0}} << 0u << false << false << false;
    // Any number other than 0 switches a flag on, so 2 counts as true.
    QTest::newRow("toExt 2") << QVariantMap{{"toExt", 2}} << 0u << true << false << false;
    QTest::newRow("brief true") << QVariantMap{{"briefReceipt", true}} << 0u << false << false
                                << true;
}

void TestCoreApi::parseMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(quint32, operation);
    QFETCH(bool, toExt);
    QFETCH(bool, printResult);
    QFETCH(bool, briefReceipt);

    // The record starts out filled in, with its flags on. A field that parseMap() failed to
    // replace would therefore keep a value that the checks below can see.
    CoreTransaction t = validTransaction();
    t.setClientId("c");
    t.setExternalId("e");
    t.setParams({{"a", 1}});
    t.setToExt(true);
    t.setBriefReceipt(true);
    t.parseMap(map);
    QCOMPARE(quint32(t.operation()), operation);
    QCOMPARE(t.toExt(), toExt);
    QCOMPARE(t.printResult(), printResult);
    QCOMPARE(t.briefReceipt(), briefReceipt);
    // Every field is replaced, present in the map or not.
    if (!map.contains("uid")) {
        QVERIFY(t.uid().isEmpty());
        QVERIFY(t.clientId().isEmpty());
        // Empty only if the external id was cleared along with the uid, because the transaction id
        // is taken from either of them.
        QVERIFY(t.transactionId().isEmpty());
        QVERIFY(t.params().isEmpty());
        QVERIFY(t.cashierLogin().isEmpty());
        QVERIFY(t.cashierPassword().isEmpty());
    }
}

// A record has to survive toMap() and parseMap() unchanged, directly and by way of JSON. The last
// part shows the values that do not.
void TestCoreApi::transactionRoundTrip()
{
    CoreTransaction t = validTransaction(OpCashIn);
    t.setUid(QStringLiteral("abc"));
    // The blanks are deliberate: the external id comes back exactly as given, unlike uid and
    // clientId, which are trimmed.
    t.setExternalId(QStringLiteral("  ext  "));
    t.setClientId(QStringLiteral("client-7"));
    // A mixture of text, number, list and nested map. JSON may bring the number back as another
    // numeric type, but QVariant compares numbers by value, so the records still count as equal.
    t.setParams({{"cash", "10.50"}, {"nested", QVariantMap{{"x", QVariantList{1, "two"}}}}});
    t.setToExt(true);
    t.setPrintResult(false);
    t.setBriefReceipt(true);

    CoreTransaction back;
    back.parseMap(t.toMap());
    QCOMPARE(back, t);
    QCOMPARE(back.externalId(), QStringLiteral("  ext  "));

    // Through JSON, as a map crosses the HTTP API.
    CoreTransaction viaJson;
    viaJson.parseMap(
        QJsonDocument::fromJson(QJsonDocument(QJsonObject::fromVariantMap(t.toMap())).toJson())
            .object()
            .toVariantMap());
    QCOMPARE(viaJson, t);

    // White space at the ends of uid and clientId does not survive; an operation above
    // 0x2029 comes back as 0.
    t.setUid(QStringLiteral(" abc\t"));
    t.setClientId(QStringLiteral(" client-7 "));
    t.setOperation(static_cast<RemoteCommand>(0x3000));
    back.parseMap(t.toMap());
    QVERIFY(back != t);
    QCOMPARE(back.uid(), QStringLiteral("abc"));
    QCOMPARE(back.clientId(), QStringLiteral("client-7"));
    QCOMPARE(int(back.operation()), 0);
}

// The map has the last word over the operation passed beside it: 0x2017 replaces OpReceipt, and a
// map without an operation resets it to 0.
void TestCoreApi::transactionFromOperationAndMap()
{
    const CoreTransaction fromMapOp(OpReceipt, QVariantMap{{"operation", 0x2017}, {"login", "l"}});
    QCOMPARE(fromMapOp.operation(), OpCorrection);
    QCOMPARE(fromMapOp.cashierLogin(), QStringLiteral("l"));
    const CoreTransaction noOp(OpReceipt, QVariantMap{{"login", "l"}});
    QCOMPARE(int(noOp.operation()), 0);
    // The default of true is lost too, since the map replaces the flag as well.
    QVERIFY(!noOp.printResult());
}

// An external id takes precedence over the uid as transaction id, and the uid serves while there
// is no external one.
void TestCoreApi::transactionIdAndEquality()
{
    CoreTransaction t;
    t.setUid(QStringLiteral("uid-1"));
    QCOMPARE(t.transactionId(), QStringLiteral("uid-1"));
    t.setExternalId(QStringLiteral("ext-9"));
    QCOMPARE(t.transactionId(), QStringLiteral("ext-9"));
    t.setUid(QString());
    QCOMPARE(t.transactionId(), QStringLiteral("ext-9"));

    // b is copied from a again before each change, so each inequality comes from one field alone.
    const CoreTransaction a = validTransaction();
    CoreTransaction b = a;
    QVERIFY(a == b);
    b.setToExt(true);
    QVERIFY(a != b);
    b = a;
    b.setPrintResult(false);
    QVERIFY(a != b);
    b = a;
    b.setBriefReceipt(true);
    QVERIFY(a != b);
    b = a;
    b.setCashierPassword(QStringLiteral("other"));
    QVERIFY(a != b);
    b = a;
    b.setParams({{"k", 1}});
    QVERIFY(a != b);
}

// The id is 20 bytes in Base64: 18 bytes give 24 characters, and the last two give three more and
// one "=", 28 in all.
void TestCoreApi::genUid()
{
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9+/]{27}=$"));
    CoreTransaction t = validTransaction();
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uid = t.genUid();
        QCOMPARE(uid.size(), 28);
        QVERIFY2(form.match(uid).hasMatch(), qPrintable(uid));
        // genUid() also stores the id in the record, and does not just return it.
        QCOMPARE(t.uid(), uid);
        QCOMPARE(QByteArray::fromBase64(uid.toLatin1()).size(), 20);
        seen.insert(uid);
    }
    // A set drops duplicates, so 200 entries mean that no id came up twice.
    QCOMPARE(seen.size(), 200);
    // A record without credentials gets an id too.
    CoreTransaction empty;
    QCOMPARE(empty.genUid().size(), 28);
}

// Looks for credentials in the log form of a transaction, both its own and those of a cashier
// nested in the parameters.
void TestCoreApi::transactionLogMapHasNoCredentials()
{
    CoreTransaction t = validTransaction(OpSaveCashier);
    t.setParams(
        {{"cashier", QVariantMap{{"login", "petrov"}, {"password", "s3cret"}, {"pin", 4321}}},
         {"name", "Петров"}});
    const QVariantMap log = t.toLogMap();
    QVERIFY(!log.contains("password"));
    QCOMPARE(log.value("login").toString(), QStringLiteral("ivanova"));
    const QVariantMap cashier = log.value("params").toMap().value("cashier").toMap();
    // The password and the pin are taken out together with their keys. The login stays, so the log
    // still tells whose record it was.
    QCOMPARE(cashier, (QVariantMap{{"login", "petrov"}}));
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(log)).toJson();
    // Searching the finished text also finds a secret that ended up under some other key. 1234 is
    // the password that validTransaction() sets.
    QVERIFY(!text.contains("1234"));
    QVERIFY(!text.contains("s3cret"));
    QVERIFY(!text.contains("4321"));
    // The map form itself is unchanged.
    QCOMPARE(t.toMap().value("password").toString(), QStringLiteral("1234"));

    // A client's long text is cut, at any depth.
    t.setParams({{"header", QString(5000, QLatin1Char('h'))},
                 {"list", QVariantList{QVariantMap{{"footer", QString(3000, QChar(0x436))}}}}});
    const QVariantMap params = t.toLogMap().value("params").toMap();
    QCOMPARE(params.value("header").toString(),
             QString(2048, QLatin1Char('h')) + QChar(0x2026) + QStringLiteral("(5000 bytes)"));
    // 2048 characters are kept, while the note gives the original size in UTF-8 bytes: 3000
    // letters of two bytes each make 6000.
    QCOMPARE(params.value("list").toList().first().toMap().value("footer").toString(),
             QString(2048, QChar(0x436)) + QChar(0x2026) + QStringLiteral("(6000 bytes)"));
    // The cut applies to the log form. The record still holds the whole text.
    QCOMPARE(t.toMap().value("params").toMap().value("header").toString().size(), 5000);
}

// Keys are recognised in any case and in camel or underscore style. A longer name counts too when
// one of its parts is a secret word, as in userPin or pin_code.
void TestCoreApi::secretKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("secret");
    for (const char *k : {"password", "Password", "PASSWORD", "cashierPassword", "cashier_password",
                          "oldPasswd", "pin", "PIN", "userPin", "pin_code", "pinCode", "sessionId",
                          "session_id", "Authorization", "clientSecret", "pwd"})
        QTest::newRow(k) << QString::fromLatin1(k) << true;
    // These must stay visible: "shipping", "pinned" and "opinion" contain the letters p-i-n but
    // not as a word of their own, and "session" is harmless without "id".
    for (const char *k : {"login", "name", "shipping", "pinned", "opinion", "session", "inn", "uid",
                          "externalId", "params", "permissions"})
        QTest::newRow(k) << QString::fromLatin1(k) << false;
}

void TestCoreApi::secretKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, secret);
    QCOMPARE(isSecretKey(key), secret);
}

// Input from outside must stay on one log line and within a length. Control characters are written
// as escapes, and what goes beyond 2048 characters is replaced by an ellipsis and the size in
// bytes.
void TestCoreApi::logInputEscapedAndCut_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("logged");

    const QString ellipsis(QChar(0x2026));
    QTest::newRow("plain") << QByteArray("su") << QStringLiteral("su");
    // Without the escapes the text after the line break would look like a log entry of its own.
    QTest::newRow("forged line") << QByteArray("x\nLOGIN su accepted\r")
                                 << QStringLiteral("x\\nLOGIN su accepted\\r");
    // Line feed and carriage return have short escapes, and other control characters are written
    // as two hex digits. The length is passed explicitly and counts 9 bytes.
    QTest::newRow("other controls")
        << QByteArray("a\tb\x01\x7f\x1b[0m", 9) << QStringLiteral("a\\x09b\\x01\\x7F\\x1B[0m");
    // The length of 3 is needed, since a QByteArray made from the literal alone would end at the
    // zero byte.
    QTest::newRow("zero byte") << QByteArray("x\0y", 3) << QStringLiteral("x\\x00y");
    QTest::newRow("Cyrillic kept") << QStringLiteral("Иванов").toUtf8() << QStringLiteral("Иванов");
    // Exactly at the limit: nothing is cut and no note is added.
    QTest::newRow("2048 kept") << QByteArray(2048, 'q') << QString(2048, QLatin1Char('q'));
    QTest::newRow("60000 cut") << QByteArray(
        60000, 'q') << QString(2048, QLatin1Char('q')) + ellipsis + QStringLiteral("(60000 bytes)");
    // An escape is not split by the cut.
    QTest::newRow("escapes at the cut") << QByteArray(2046, 'q') + QByteArray(10, '\n')
                                        << QString(2046, QLatin1Char('q')) + QStringLiteral("\\n")
                                               + ellipsis + QStringLiteral("(2056 bytes)");
    // The limit counts characters and the note counts bytes: 2048 of the 3000 letters remain, and
    // the note says 6000.
    QTest::newRow("bytes, not characters")
        << QStringLiteral("ж").repeated(3000).toUtf8()
        << QStringLiteral("ж").repeated(2048) + ellipsis + QStringLiteral("(6000 bytes)");
}

// The byte array and string forms have to agree, including the number of bytes in the note.
void TestCoreApi::logInputEscapedAndCut()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, logged);
    QCOMPARE(logInput(input), logged);
    QCOMPARE(logInput(QString::fromUtf8(input)), logged);
}

// Secret keys have to be found inside each kind of container used here: map, hash, list, list
// within a list, and JSON object.
void TestCoreApi::logSafeNested()
{
    const QJsonObject json{{"pin", "9999"}, {"keep", 1}};
    const QVariantMap in{{"password", "a"},
                         {"list", QVariantList{QVariantMap{{"pin", 1}, {"n", 2}}, "text",
                                               QVariantList{QVariantMap{{"sessionId", "x"}}}}},
                         {"hash", QVariant(QVariantHash{{"Password", "b"}, {"ok", true}})},
                         {"json", QVariant::fromValue(json)},
                         {"plain", 5}};
    const QVariantMap out = logSafe(in);
    // Only the secret entries disappear. A map that held nothing else stays as an empty map, so
    // the list keeps its length, and the JSON object comes back as a QVariantMap.
    const QVariantMap expected{
        {"list", QVariantList{QVariantMap{{"n", 2}}, "text", QVariantList{QVariantMap{}}}},
        {"hash", QVariant(QVariantHash{{"ok", true}})},
        {"json", QVariantMap{{"keep", 1}}},
        {"plain", 5}};
    QCOMPARE(out, expected);
    // A value that is no container has no key to judge it by and passes through unchanged.
    QCOMPARE(logSafe(QVariant(42)), QVariant(42));
}

// A peer's value as the log writes it, every line under its continuation indent, stays within
// what 64 KiB leave beside the logger's head of the entry, wherever the bound falls; a value
// that fits is written whole.
void TestCoreApi::maskedInputWithinBound()
{
    // 65536 less 512 for the head of the entry leaves 65024 bytes.
    constexpr qsizetype BOUND = 65536 - 512;
    // Enough entries to bring the written text close to the bound before the sweep starts.
    const QVariantList entries(1580, QStringLiteral("entry of the list"));
    // The size of the largest value written without a cut. It has to come within 64 bytes of the
    // bound, or values would be cut earlier than necessary.
    qsizetype largestWhole = 0;
    // Lengthens the last entry by one character per round, so that the bound falls at many
    // different places in the text.
    for (int extra = 0; extra < 160; ++extra) {
        QVariantList list = entries;
        list.append(QString(extra, QLatin1Char('x')));
        // Through the message stream, as the log writes it: a space after every item.
        QString written;
        // The temporary QDebug is destroyed at the end of this statement, and the text is complete
        // only then, so it must not be measured earlier.
        QDebug(&written) << logvariant(logMaskedInput(QVariant(list)));
        const qsizetype size = written.toUtf8().size();
        QVERIFY2(size <= BOUND, qPrintable(QStringLiteral("%1 more: %2").arg(extra).arg(size)));
        // The ellipsis is the mark of a cut, so its absence means that the value was written
        // whole.
        if (!written.contains(QChar(0x2026)))
            largestWhole = qMax(largestWhole, size);
    }
    // The sweep crossed the bound: some values were whole, some cut.
    QVERIFY(largestWhole > BOUND - 64);
}

// A result that nobody filled in must read as a failure, so it starts with 511 and not with 0.
void TestCoreApi::resultDefaults()
{
    const CoreApiResult r;
    QVERIFY(!r.isOk());
    QCOMPARE(int(r.result()), 511);
    QCOMPARE(r.descr(), QStringLiteral("Странноватая ошибка"));
    QVERIFY(r.uid().isEmpty());
    QVERIFY(r.data().isEmpty());
    // The uid is written even when empty, while the empty data is left out.
    const QVariantMap expected{{"result", 511}, {"descr", "Странноватая ошибка"}, {"uid", ""}};
    QCOMPARE(r.toMap(), expected);
    QCOMPARE(r.toMap().value("result").typeId(), int(QMetaType::Int));
}

// An empty description is replaced, when read or put into a map, by the text that belongs to the
// code. A text that has been set takes its place.
void TestCoreApi::resultDescrAndMap()
{
    CoreApiResult ok(Ok);
    QVERIFY(ok.isOk());
    QVERIFY(ok.descr().isEmpty());
    // Success has no text to fall back on, so "descr" is missing from the map.
    QCOMPARE(ok.toMap(), (QVariantMap{{"result", 0}, {"uid", ""}}));
    ok.setDescr(QStringLiteral("готово"));
    QCOMPARE(ok.toMap().value("descr").toString(), QStringLiteral("готово"));

    CoreApiResult denied(ErrAccessDenied);
    QCOMPARE(denied.descr(), QStringLiteral("Доступ запрещен"));
    QCOMPARE(denied.toMap().value("descr").toString(), QStringLiteral("Доступ запрещен"));
    denied.setDescr(QStringLiteral("Доступ запрещен. Не достаточно прав"));
    QCOMPARE(denied.descr(), QStringLiteral("Доступ запрещен. Не достаточно прав"));
    QCOMPARE(denied.toMap().value("descr").toString(),
             QStringLiteral("Доступ запрещен. Не достаточно прав"));

    CoreApiResult chained;
    // The setters return the object itself, which allows them to be chained.
    chained.setResult(ErrCycleClosed).setUid("u").setData({{"k", 1}}).setDescr("d");
    QCOMPARE(chained.toMap(),
             (QVariantMap{
                 {"result", 25}, {"descr", "d"}, {"uid", "u"}, {"data", QVariantMap{{"k", 1}}}}));

    const CoreApiResult a(ErrBadSumFormat, "x", {{"k", 1}});
    // Copies are equal, and a difference in data or uid alone is enough to make them unequal.
    CoreApiResult b = a;
    QVERIFY(a == b);
    b.setData({{"k", 2}});
    QVERIFY(a != b);
    b = a;
    b.setUid("other");
    QVERIFY(a != b);
    // Equality compares the stored description, not the read fallback.
    QVERIFY(CoreApiResult(ErrAccessDenied) != CoreApiResult(ErrAccessDenied, "Доступ запрещен"));
}

// A result that cannot be read as a whole 32-bit number becomes 511. It must not become 0, because
// that would turn a bad reply into a success.
void TestCoreApi::resultFromMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("result");
    QTest::newRow("absent") << QVariantMap{{"uid", "u"}} << 511;
    QTest::newRow("0") << QVariantMap{{"result", 0}} << 0;
    QTest::newRow("14") << QVariantMap{{"result", 14}} << 14;
    QTest::newRow("json double") << QVariantMap{{"result", 14.0}} << 14;
    // A double is accepted if it is whole, so 0.0 is a real success while 0.4 further down is not.
    QTest::newRow("json zero") << QVariantMap{{"result", 0.0}} << 0;
    QTest::newRow("text") << QVariantMap{{"result", "25"}} << 25;
    QTest::newRow("large") << QVariantMap{{"result", 0x20000001}} << 0x20000001;
    QTest::newRow("negative") << QVariantMap{{"result", -3}} << -3;
    // The 32 bits are kept and read as signed, which turns 0xFFFFFFFF into -1.
    QTest::newRow("unsigned top") << QVariantMap{{"result", 0xFFFFFFFFu}} << -1;
    QTest::newRow("not a number") << QVariantMap{{"result", "abc"}} << 511;
    QTest::newRow("empty text") << QVariantMap{{"result", ""}} << 511;
    QTest::newRow("null") << QVariantMap{{"result", QVariant()}} << 511;
    // Converted to a number, false would be 0 and look like success.
    QTest::newRow("bool false") << QVariantMap{{"result", false}} << 511;
    // Rounding or cutting off the fraction would also give 0.
    QTest::newRow("fraction") << QVariantMap{{"result", 0.4}} << 511;
    QTest::newRow("list") << QVariantMap{{"result", QVariantList{0}}} << 511;
    QTest::newRow("map") << QVariantMap{{"result", QVariantMap()}} << 511;
    // The low 32 bits of this number are all zero, so shortening it to an int would give success.
    QTest::newRow("too large") << QVariantMap{{"result", qlonglong(0x100000000LL)}} << 511;
}

// Uses the constructor that takes a map, the way a received reply becomes a result.
void TestCoreApi::resultFromMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, result);
    QCOMPARE(int(CoreApiResult(map).result()), result);
}

// The fields are compared one by one: the first result has an empty description and the one read
// back has a text, so the two objects are not equal.
void TestCoreApi::resultRoundTrip()
{
    CoreApiResult r(ErrFsNoData, QString(), {{"doc", QVariantMap{{"n", 1}}}});
    r.setUid(QStringLiteral("u-5"));
    const CoreApiResult back(r.toMap());
    QCOMPARE(int(back.result()), 1288);
    QCOMPARE(back.uid(), QStringLiteral("u-5"));
    QCOMPARE(back.data(), r.data());
    // The message written in place of the empty description comes back as stored text.
    QCOMPARE(back.descr(), QStringLiteral("Нет запрошенных данных (08h)"));

    // With a description of its own nothing is filled in on the way, and the whole object comes
    // back equal.
    const CoreApiResult withText(ErrNoPaper, "свой текст");
    QCOMPARE(CoreApiResult(withText.toMap()), withText);
}

// The time-out belongs to the object and not to the request: a copy keeps it, but neither the map
// nor the log form mentions it.
void TestCoreApi::clientTimeout()
{
    CoreTransaction t;
    QCOMPARE(t.timeout(), 0);
    // Taken before the time-out is set, so the comparison below shows that setting it leaves the
    // map as it was.
    const QVariantMap before = t.toMap();
    t.setTimeout(180000);
    QCOMPARE(t.timeout(), 180000);
    QCOMPARE(CoreTransaction(t).timeout(), 180000);
    // A client setting: no map form carries it.
    QCOMPARE(t.toMap(), before);
    QVERIFY(!t.toLogMap().contains(QStringLiteral("timeout")));
}

// Needs no display, since the tests run under QCoreApplication. The generated moc code is included
// here because the test class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCoreApi)
#include "tst_coreapi.moc"
