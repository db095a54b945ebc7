/*
 * Checks how RegDataValidator answers a registration request: pass or fail, the error code, the
 * exact message and the signals. validRequest and validModel build a pair that passes, and the
 * cases then change the request or its surroundings and name the rule that has to answer. The
 * model, the storage status and the earlier registration are set on the validator before validate
 * is called, while the request comes with the call. Other tests cover repeated use of one
 * validator, the order and signatures of the signals, and the static text checks.
 */
#include <QtTest>

#include "docs/regdatavalidator.h"

#include <QMetaMethod>

namespace {

// A registration number that matches the serial and the owner's INN.
const QString REG_NUMBER = QStringLiteral("0000000001034770");
// The last six digits of REG_NUMBER, 034770, are the CRC over its first ten digits, OWNER_INN and
// this serial. The three have to change together, or the valid request stops passing.
const QString SERIAL = QStringLiteral("0000000000123456");
const QString OWNER_INN = QStringLiteral("1234567894");

// Used here only as the number of an earlier registration, to be compared with the request and
// printed in a message.
const QString OTHER_REG_NUMBER = QStringLiteral("0000000002999999");
const QString OTHER_SERIAL = QStringLiteral("0000000000654321");

// A registration request that passes every rule on a storage that is not fiscalised.
IncomingReg validRequest()
{
    // Automat number, cashier's INN, additional parameter and reasons stay unset. The "valid" row
    // passes without them, so they are optional while a cashier is named and the storage is not
    // fiscalised.
    IncomingReg reg;
    reg.setRegNumber(REG_NUMBER);
    reg.setOwnerInn(OWNER_INN);
    reg.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    reg.setOfdInn(QStringLiteral("7704211201"));
    reg.setCashier(QStringLiteral("Иванов И.И."));
    reg.setOfdName(QStringLiteral("Оператор"));
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setFtsSite(QStringLiteral("www.nalog.gov.ru"));
    reg.setEmail(QStringLiteral("shop@example.org"));
    reg.setPlace(QStringLiteral("Магазин"));
    reg.setTaxes(fdf::TaxOsn);
    return reg;
}

// validRequest changed by one setter.
template<typename F>
IncomingReg request(F change)
{
    // Each call starts from a fresh request, so a change made for one row cannot reach another.
    IncomingReg reg = validRequest();
    change(reg);
    return reg;
}

// A model that validate accepts. Its serial has to be SERIAL: the request carries no serial of its
// own, so its registration number is checked against the one set here.
ModelData validModel()
{
    ModelData model;
    model.setModel(1);
    model.setSrvModel(1);
    model.setModelName(QStringLiteral("ТОЛВА-01Ф"));
    model.setSerial(SERIAL);
    return model;
}

// Phase 3 makes isFiscalized true and phase 1 makes it false; validate() confirms this before it
// relies on it.
FsFullStatus fsStatus(bool fiscalised)
{
    FsFullStatus fs;
    FsStatus status;
    status.setPhase(fiscalised ? 3 : 1);
    status.setSerial(QStringLiteral("9999078900012345"));
    fs.setStatus(status);
    return fs;
}

// The registration the register holds now.
RegData previousReg(const QString &regNumber = REG_NUMBER, const QString &serial = SERIAL)
{
    // With both defaults this agrees with validRequest and validModel, so a row passes an argument
    // just for the part that has to differ.
    RegData reg;
    reg.setRegNumber(regNumber);
    reg.setSerial(serial);
    reg.setOwnerInn(OWNER_INN);
    return reg;
}

// The reason of a length failure, as the text checks write it.
QString tooLong(int max)
{
    // The leading space joins the reason to a label: "Кассир (1021)" + tooLong(64) reads "Кассир
    // (1021) не может содержать больше 64 символов". The limit itself still passes.
    return QStringLiteral(" не может содержать больше %1 символов").arg(max);
}

const QString EMPTY = QStringLiteral(" не может быть пустым");

} // namespace

// Test columns carry their values by meta type, and these lines declare the two classes as such.
// The macro has to be used at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(IncomingReg)
Q_DECLARE_METATYPE(RegData)

class TestRegValidator : public QObject
{
    Q_OBJECT

private slots:
    // Keeps conversions that go through the default locale from depending on the machine that runs
    // the tests.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void validate_data();
    void validate();
    void model_data();
    void model();
    void reuse();
    void notify_data();
    void notify();
    void metaObject();
    void checkString_data();
    void checkString();
    void checkRegNumber_data();
    void checkRegNumber();
};

void TestRegValidator::validate_data()
{
    QTest::addColumn<IncomingReg>("reg");
    QTest::addColumn<bool>("fiscalised");
    QTest::addColumn<RegData>("old");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const RegData same = previousReg();
    // Puts its arguments into column order. Code and message come before fiscalised and old so
    // that these two can be left out; such a row runs on a storage that is not fiscalised, with a
    // matching earlier registration.
    const auto row = [&](const char *name, const IncomingReg &reg, int code, const QString &msg,
                         bool fiscalised = false, const RegData &old = previousReg()) {
        QTest::newRow(name) << reg << fiscalised << old << code << msg;
    };
    // Passes with the OFD INN, OFD name, tax site and e-mail all empty. The online rows below show
    // that each of the four is required there.
    const IncomingReg offline = request([](IncomingReg &r) {
        r.setOfflineMode(true);
        r.setOfdInn(QString());
        r.setOfdName(QString());
        r.setFtsSite(QString());
        r.setEmail(QString());
    });
    // Changes a copy, so offline stays the same for the later rows.
    const auto offlineWith = [&offline](auto change) {
        IncomingReg reg = offline;
        change(reg);
        return reg;
    };

    row("valid", validRequest(), 0, QString());
    row("offline without operator texts", offline, 0, QString());

    // Registration number and owner's INN.
    row("bad owner inn", request([](IncomingReg &r) { r.setOwnerInn("1234567890"); }), 12,
        "Некорректный ИНН пользователя");
    row("empty owner inn", request([](IncomingReg &r) { r.setOwnerInn(QString()); }), 12,
        "Некорректный ИНН пользователя");
    // 034771 is one off the CRC 34770. The owner's INN and the registration number have codes of
    // their own, 12 and 13, while the field rules below share 11 and differ by their message.
    row("reg number of another serial",
        request([](IncomingReg &r) { r.setRegNumber("0000000001034771"); }), 13,
        "Некорректный РНМ");

    // Address, 1009.
    row("empty address", request([](IncomingReg &r) { r.setAddress(QString()); }), 11,
        "Адрес расчетов (1009)" + EMPTY);
    // Limits are tested in pairs: the last length that passes, here 256, and the first that fails,
    // 257.
    row("address of 256", request([](IncomingReg &r) { r.setAddress(QString(256, 'a')); }), 0,
        QString());
    row("address of 257", request([](IncomingReg &r) { r.setAddress(QString(257, 'a')); }), 11,
        "Адрес расчетов (1009)" + tooLong(256));
    // The letter Ё exists in cp866 and the snowman does not, so the snowman alone causes the
    // failure. The full stop at the end belongs to the expected message.
    row("address outside cp866",
        request([](IncomingReg &r) { r.setAddress(QStringLiteral("ул. Ёлочная ☃")); }), 11,
        "Адрес расчетов (1009) содержит недопустимые символы.");
    // Address, OFD INN and place are all wrong, but only the address is reported: checking stops
    // at the first failure, and the address comes before the other two.
    row("first failed rule wins", request([](IncomingReg &r) {
            r.setAddress(QString());
            r.setOfdInn("0");
            r.setPlace(QString());
        }),
        11, "Адрес расчетов (1009)" + EMPTY);

    // OFD INN, 1017: nothing follows the label.
    row("ofd inn 0 online", request([](IncomingReg &r) { r.setOfdInn("0"); }), 11,
        "Некорректный ИНН ОФД (1017)");
    row("empty ofd inn online", request([](IncomingReg &r) { r.setOfdInn(QString()); }), 11,
        "Некорректный ИНН ОФД (1017)");
    // Offline the OFD INN may be empty, but a text that is there still has to be a valid INN.
    row("ofd inn 0 offline", offlineWith([](IncomingReg &r) { r.setOfdInn("0"); }), 11,
        "Некорректный ИНН ОФД (1017)");

    // Cashier, 1021, and automat number, 1036.
    row("empty cashier", request([](IncomingReg &r) { r.setCashier(QString()); }), 11,
        "Кассир (1021)" + EMPTY);
    // The same empty name fails in the row above; automatic mode is what makes it acceptable.
    row("empty cashier in automatic mode", request([](IncomingReg &r) {
            r.setCashier(QString());
            r.setAutoMode(true);
        }),
        0, QString());
    row("cashier of 65", request([](IncomingReg &r) { r.setCashier(QString(65, 'a')); }), 11,
        "Кассир (1021)" + tooLong(64));
    row("automat number of 20", request([](IncomingReg &r) { r.setBoxId(QString(20, '7')); }), 0,
        QString());
    row("automat number of 21", request([](IncomingReg &r) { r.setBoxId(QString(21, '7')); }), 11,
        "Номер автомата (1036)" + tooLong(20));

    // Operator, owner, tax site.
    row("empty ofd name online", request([](IncomingReg &r) { r.setOfdName(QString()); }), 11,
        "Наименование ОФД (1046)" + EMPTY);
    row("empty owner name", request([](IncomingReg &r) { r.setOwnerName(QString()); }), 11,
        "Наименование пользователя (1048)" + EMPTY);
    // Unlike the four operator texts, the owner's name is required offline too.
    row("empty owner name offline", offlineWith([](IncomingReg &r) { r.setOwnerName(QString()); }),
        11, "Наименование пользователя (1048)" + EMPTY);
    row("empty fts site online", request([](IncomingReg &r) { r.setFtsSite(QString()); }), 11,
        "Адрес сайта ФНС (1060)" + EMPTY);

    // E-mail, 1117.
    row("email none online", request([](IncomingReg &r) { r.setEmail("none"); }), 0, QString());
    // The word none passes in lower case in place of an address; in capitals it is judged as an
    // address and fails on its format.
    row("email NONE", request([](IncomingReg &r) { r.setEmail("NONE"); }), 11,
        "Адрес электронной почты отправителя чека (1117) имеет некорректный формат");
    row("email without full stop", request([](IncomingReg &r) { r.setEmail("shop@example"); }), 11,
        "Адрес электронной почты отправителя чека (1117) имеет некорректный формат");
    row("empty email online", request([](IncomingReg &r) { r.setEmail(QString()); }), 11,
        "Адрес электронной почты отправителя чека (1117)" + EMPTY);
    // 53 characters and the 12 of "@example.org" make 65, one above the limit. The address is well
    // formed otherwise, so the length is what fails.
    row("email of 65",
        request([](IncomingReg &r) { r.setEmail(QString(53, 'a') + "@example.org"); }), 11,
        "Адрес электронной почты отправителя чека (1117)" + tooLong(64));

    // Place, 1187, and the cashier's INN, which names no tag.
    row("empty place", request([](IncomingReg &r) { r.setPlace(QString()); }), 11,
        "Место расчетов (1187)" + EMPTY);
    // The last digit follows from a weighted sum of the first eleven: 141 mod 11 = 9. The next row
    // puts 0 there and fails.
    row("valid cashier inn", request([](IncomingReg &r) { r.setCashierInn("500100732259"); }), 0,
        QString());
    row("bad cashier inn", request([](IncomingReg &r) { r.setCashierInn("500100732250"); }), 11,
        "Некорректный ИНН кассира");

    // Additional parameter of the registration.
    row("additional param of 32",
        request([](IncomingReg &r) { r.setAdditionalParam(QString(32, 'p')); }), 0, QString());
    row("additional param of 33",
        request([](IncomingReg &r) { r.setAdditionalParam(QString(33, 'p')); }), 11,
        "Некорректный дополнительный параметр ОР");
    // The raw bytes are a field apart from the text above, with the same limit of 32 and the same
    // message.
    row("additional data of 32",
        request([](IncomingReg &r) { r.setAdditionalParamData(QByteArray(32, '\x01')); }), 0,
        QString());
    row("additional data of 33",
        request([](IncomingReg &r) { r.setAdditionalParamData(QByteArray(33, '\x01')); }), 11,
        "Некорректный дополнительный параметр ОР");

    // Modes.
    row("encryption online", request([](IncomingReg &r) { r.setEncriptionMode(true); }), 0,
        QString());
    // Encryption passes online in the row before, so it is the combination with offline mode that
    // is refused.
    row("encryption offline", offlineWith([](IncomingReg &r) { r.setEncriptionMode(true); }), 11,
        "В Автономном режиме ККТ не может использовать шифрование");

    // Tax systems.
    const QString badTaxes = QStringLiteral("Заданы некорректные налоговые системы");
    row("taxes 0x01", request([](IncomingReg &r) { r.setTaxes(0x01); }), 0, QString());
    row("taxes 0x20", request([](IncomingReg &r) { r.setTaxes(0x20); }), 0, QString());
    // 0x37 is 0x01 + 0x02 + 0x04 + 0x10 + 0x20. The bits 0x08, 0x40 and 0x80 lie outside it and
    // are refused, and 0x09 shows that an accepted bit (0x01) does not make up for a refused one
    // (0x08).
    row("taxes 0x37", request([](IncomingReg &r) { r.setTaxes(0x37); }), 0, QString());
    row("taxes 0x08", request([](IncomingReg &r) { r.setTaxes(0x08); }), 11, badTaxes);
    row("taxes 0x09", request([](IncomingReg &r) { r.setTaxes(0x09); }), 11, badTaxes);
    row("taxes 0x40", request([](IncomingReg &r) { r.setTaxes(0x40); }), 11, badTaxes);
    row("taxes 0x80", request([](IncomingReg &r) { r.setTaxes(0x80); }), 11, badTaxes);

    // Internet-only settlements.
    row("internet only online",
        request([](IncomingReg &r) { r.setExtFlag(fdf::InternetOnly, true); }), 0, QString());
    row("internet only offline",
        offlineWith([](IncomingReg &r) { r.setExtFlag(fdf::InternetOnly, true); }), 11,
        "Нельзя ККТ в автономном режиме использовать для расчетов всети интернет");

    // Re-registration on a fiscalised storage.
    const IncomingReg withReason =
        request([](IncomingReg &r) { r.setReason(fdf::AddressChange, true); });
    // The earlier number and serial both differ, yet the request passes: the earlier registration
    // is not compared until the storage is fiscalised.
    row("not fiscalised without reasons", validRequest(), 0, QString(), false,
        previousReg(OTHER_REG_NUMBER, OTHER_SERIAL));
    row("fiscalised without reasons", validRequest(), 11, "Укажите причины перерегистрации", true);
    // A reason is set from here on, so a missing reason cannot be what fails the next two rows.
    row("fiscalised with reasons", withReason, 0, QString(), true, same);
    // The request's number still fits its serial and INN, so this 13 comes from the comparison
    // with the earlier registration, and the message names the number found there.
    row("fiscalised, another reg number", withReason, 13,
        "Некорректный РНМ. ККТ зарегистрирована с " + OTHER_REG_NUMBER, true,
        previousReg(OTHER_REG_NUMBER));
    // Here the numbers agree and the serials do not: the model's serial is compared with the one
    // of the earlier registration, which has its own code, 9.
    row("fiscalised, registered with another register", withReason, 9,
        "Чужой фн. ФН был зарегистрирован на ККТ " + OTHER_SERIAL, true,
        previousReg(REG_NUMBER, OTHER_SERIAL));
}

void TestRegValidator::validate()
{
    QFETCH(IncomingReg, reg);
    QFETCH(bool, fiscalised);
    QFETCH(RegData, old);
    QFETCH(int, code);
    QFETCH(QString, message);

    RegDataValidator validator;
    validator.setFs(fsStatus(fiscalised));
    validator.setModel(validModel());
    validator.setOldReg(old);
    // Guards the fixture: if the phases in fsStatus stopped giving the expected state, the
    // fiscalised rows would run the wrong branch.
    QCOMPARE(validator.fs().isFiscalized(), fiscalised);

    QCOMPARE(validator.validate(reg), code == 0);
    // A pass has to leave code 0 and an empty message as well, not just return true. The cast is
    // there because the column holds an int.
    QCOMPARE(int(validator.lastError()), code);
    QCOMPARE(validator.lastErrorMsg(), message);
}

void TestRegValidator::model_data()
{
    QTest::addColumn<ModelData>("model");
    QTest::addColumn<QString>("message");

    // An empty serial has a message of its own. Three spaces are not empty and count as bad model
    // data, like a model number of 0 or a serial of 21 characters.
    ModelData noSerial = validModel();
    noSerial.setSerial(QString());
    ModelData noModel = validModel();
    noModel.setModel(0);
    ModelData longSerial = validModel();
    longSerial.setSerial(QString(21, '1'));
    ModelData blankSerial = validModel();
    blankSerial.setSerial(QStringLiteral("   "));

    QTest::newRow("empty serial") << noSerial << QStringLiteral("Нет заводского номера");
    QTest::newRow("no model number") << noModel << QStringLiteral("Некорректные данные модели ККТ");
    QTest::newRow("serial of 21") << longSerial << QStringLiteral("Некорректные данные модели ККТ");
    QTest::newRow("blank serial") << blankSerial
                                  << QStringLiteral("Некорректные данные модели ККТ");
}

// The model is checked before any field of the request.
void TestRegValidator::model()
{
    QFETCH(ModelData, model);
    QFETCH(QString, message);

    // The empty address alone would give 11 and the empty owner INN 12, so 18 can come only from
    // the model.
    IncomingReg reg = validRequest();
    reg.setAddress(QString());
    reg.setOwnerInn(QString());

    RegDataValidator validator;
    validator.setModel(model);
    QVERIFY(!validator.validate(reg));
    QCOMPARE(int(validator.lastError()), 18);
    QCOMPARE(validator.lastErrorMsg(), message);
    QCOMPARE(validator.model(), model);
}

// One validator serves several requests: a pass after a failure leaves no error, and a model
// failure replaces the error of the request before.
void TestRegValidator::reuse()
{
    // No storage status is set; with the default one validRequest passes without reasons, as on a
    // storage that is not fiscalised.
    RegDataValidator validator;
    validator.setModel(validModel());

    IncomingReg noAddress = validRequest();
    noAddress.setAddress(QString());
    QVERIFY(!validator.validate(noAddress));
    QCOMPARE(int(validator.lastError()), 11);

    QVERIFY(validator.validate(validRequest()));
    QCOMPARE(int(validator.lastError()), 0);
    QVERIFY(validator.lastErrorMsg().isEmpty());

    // Fails once more so that code 11 and its text are there for the model failure to replace.
    QVERIFY(!validator.validate(noAddress));
    ModelData noSerial = validModel();
    noSerial.setSerial(QString());
    validator.setModel(noSerial);
    QVERIFY(!validator.validate(validRequest()));
    QCOMPARE(int(validator.lastError()), 18);
    QCOMPARE(validator.lastErrorMsg(), QStringLiteral("Нет заводского номера"));

    RegData old = previousReg(OTHER_REG_NUMBER);
    validator.setOldReg(old);
    QCOMPARE(validator.oldReg(), old);
}

void TestRegValidator::notify_data()
{
    QTest::addColumn<IncomingReg>("reg");
    QTest::addColumn<QStringList>("events");

    IncomingReg noPlace = validRequest();
    noPlace.setPlace(QString());
    const QString message = QStringLiteral("Место расчетов (1187)") + EMPTY;

    // A failure sends two signals, error with code and text and then errorText with the same text;
    // a pass sends success alone. The lists are compared by position, so swapped signals fail too.
    QTest::newRow("failure") << noPlace
                             << QStringList{"error 11 " + message, "errorText " + message};
    QTest::newRow("pass") << validRequest() << QStringList{"success"};
}

void TestRegValidator::notify()
{
    QFETCH(IncomingReg, reg);
    QFETCH(QStringList, events);

    RegDataValidator validator;
    validator.setModel(validModel());
    // The lambdas run directly, while validateAndNotify is still at work, so the list is complete
    // when it returns and its order is the order of the signals.
    QStringList seen;
    connect(&validator, &BaseDataValidator::error, this,
            [&seen](CoreApiConst::ErrorCode code, const QString &text) {
                seen << QStringLiteral("error %1 %2").arg(int(code)).arg(text);
            });
    connect(&validator, &BaseDataValidator::errorText, this,
            [&seen](const QString &text) { seen << "errorText " + text; });
    connect(&validator, &BaseDataValidator::success, this, [&seen]() { seen << "success"; });

    validator.validateAndNotify(reg);
    QCOMPARE(seen, events);
}

void TestRegValidator::metaObject()
{
    const QMetaObject &base = BaseDataValidator::staticMetaObject;
    QCOMPARE(base.className(), "BaseDataValidator");
    QCOMPARE(RegDataValidator::staticMetaObject.className(), "RegDataValidator");
    QCOMPARE(RegDataValidator::staticMetaObject.superClass(), &base);

    QStringList names;
    // Starting at methodOffset skips what is inherited from QObject, such as destroyed, so only
    // the signals BaseDataValidator declares itself are collected.
    for (int i = base.methodOffset(); i < base.methodCount(); ++i) {
        if (base.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(base.method(i).methodSignature());
    }
    // Signatures come normalised, so a const QString & parameter reads QString. The list follows
    // the order of declaration: renaming, reordering or adding a signal, or changing its
    // parameters, fails here.
    QCOMPARE(names, (QStringList{"errorText(QString)", "error(CoreApiConst::ErrorCode,QString)",
                                 "success()"}));

    // The code travels through a signal spy as its own type.
    RegDataValidator validator;
    // The spy records only what is sent after it was made, so it has to come before the call. No
    // model is set, which makes even validRequest fail.
    QSignalSpy spy(&validator, &BaseDataValidator::error);
    validator.validateAndNotify(validRequest());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<CoreApiConst::ErrorCode>(), CoreApiConst::ErrNoSerialNumber);
}

void TestRegValidator::checkString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("emptyAllowed");
    QTest::addColumn<QString>("reason");

    // The "c" of the exact-length reason is the Latin letter.
    const QString exactReason =
        QStringLiteral(" должно содержать в точности 5 ") + QLatin1Char('c') + "имволов";

    // The limit is 5 in each row. With exact set it becomes the required length, so the three
    // characters of the last row fail although they are below it.
    QTest::newRow("fits") << "abc" << 5 << false << false << QString();
    QTest::newRow("empty allowed") << QString() << 5 << false << true << QString();
    QTest::newRow("empty") << QString() << 5 << false << false << EMPTY;
    QTest::newRow("too long") << "abcdef" << 5 << false << false << tooLong(5);
    QTest::newRow("exact") << "abcde" << 5 << true << false << QString();
    QTest::newRow("short of exact") << "abc" << 5 << true << false << exactReason;
}

void TestRegValidator::checkString()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(bool, exact);
    QFETCH(bool, emptyAllowed);
    QFETCH(QString, reason);

    // The marker shows whether the text was written: a pass must leave it alone, and a failure
    // must replace it whole and not append to it.
    QString error = QStringLiteral("untouched");
    QCOMPARE(BaseDataValidator::checkString(text, max, exact, emptyAllowed, &error),
             reason.isEmpty());
    QCOMPARE(error, reason.isEmpty() ? QStringLiteral("untouched") : reason);
    // Without a place for the reason only the outcome comes back.
    QCOMPARE(BaseDataValidator::checkString(text, max, exact, emptyAllowed, nullptr),
             reason.isEmpty());
    // checkEmail takes no exact flag. "@a.b" adds 4 characters and the limit grows by 4, so the
    // outcome stays the same: abcdef becomes 10 against 9 and fails, abc becomes 7 and passes. An
    // empty text stays empty, so emptyAllowed still decides.
    if (!exact) {
        QCOMPARE(BaseDataValidator::checkEmail(text.isEmpty() ? text : text + "@a.b", max + 4,
                                               emptyAllowed, nullptr),
                 reason.isEmpty());
    }
}

void TestRegValidator::checkRegNumber_data()
{
    QTest::addColumn<QString>("regNumber");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("valid") << REG_NUMBER << SERIAL << OWNER_INN << 0 << QString();
    // Without an INN the number cannot match either, yet the code is 12 and not 13: the INN is
    // judged before the number.
    QTest::newRow("empty inn") << REG_NUMBER << SERIAL << QString() << 12
                               << QStringLiteral("Некорректный ИНН пользователя");
    QTest::newRow("another serial")
        << REG_NUMBER << OTHER_SERIAL << OWNER_INN << 13 << QStringLiteral("Некорректный РНМ");
    QTest::newRow("empty number") << QString() << SERIAL << OWNER_INN << 13
                                  << QStringLiteral("Некорректный РНМ");
}

// The check starts by clearing what an earlier check left.
void TestRegValidator::checkRegNumber()
{
    QFETCH(QString, regNumber);
    QFETCH(QString, serial);
    QFETCH(QString, inn);
    QFETCH(int, code);
    QFETCH(QString, message);

    RegDataValidator validator;
    // Leaves error 18 behind, because no model is set. The "valid" row then expects code 0 and an
    // empty message, which only holds if the check clears them. It needs no model itself, since
    // the serial is an argument.
    QVERIFY(!validator.validate(validRequest()));
    QCOMPARE(int(validator.lastError()), 18);

    QCOMPARE(validator.checkRegNumber(regNumber, serial, inn), code == 0);
    QCOMPARE(int(validator.lastError()), code);
    QCOMPARE(validator.lastErrorMsg(), message);
}

// The macro defines main, so this test and tst_regnumber.cpp have to be built as separate
// programs.
QTEST_GUILESS_MAIN(TestRegValidator)
#include "tst_regvalidator.moc"
