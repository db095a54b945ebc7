/*
 * Keeps the parameters of a registration document in one CoreRegData and moves them between
 * storage records, the two map forms and the archive's rows. For records and maps that object does
 * its own reading and writing, and BaseDoc handles the fields common to all documents. Only the
 * archive rows are spelled out here field by field: savedFields() writes them and setSavedField()
 * takes them back one at a time. The two must agree on the name and the number base of each row.
 */
#include "docs/baseregdoc.h"

#include "data/fdfconstants.h"
#include "utils/formatutils.h"

namespace {

// These names are written into the archive rows, so after a rename setSavedField() would ignore
// rows stored under the old name.
const QString FIELD_FLAGS = QStringLiteral("flags");
const QString FIELD_EXT_FLAGS = QStringLiteral("extFlags");
const QString FIELD_TAXES = QStringLiteral("taxes");
const QString FIELD_ADDITIONAL_PARAM_DATA = QStringLiteral("additionalParamData");
const QString FIELD_REASON = QStringLiteral("reason");
const QString FIELD_REGISTERED_WITH = QStringLiteral("registeredWith");
const QString FIELD_FS_FFD = QStringLiteral("fsFfd");
const QString FIELD_FFD = QStringLiteral("ffd");
const QString FIELD_CASHBOX_FFD = QStringLiteral("cashboxFfd");
const QString FIELD_REGISTERED_WITH_VERSION = QStringLiteral("registeredWithVersion");
const QString FIELD_KEYS_RESOURCE = QStringLiteral("keysResource");

// The optional texts among the saved fields, in the order of the rows.
struct TextField
{
    const char *name;
    // Getter and setter are member pointers, so one line of the table covers both writing a text
    // and reading it back.
    const QString &(IncomingReg::*get)() const;
    void (IncomingReg::*set)(const QString &);
};

const TextField TEXT_FIELDS[] = {
    {"ofdInn", &IncomingReg::ofdInn, &IncomingReg::setOfdInn},
    {"cashier", &IncomingReg::cashier, &IncomingReg::setCashier},
    {"boxId", &IncomingReg::boxId, &IncomingReg::setBoxId},
    {"ofdName", &IncomingReg::ofdName, &IncomingReg::setOfdName},
    {"ftsSite", &IncomingReg::ftsSite, &IncomingReg::setFtsSite},
    {"email", &IncomingReg::email, &IncomingReg::setEmail},
    {"cashierInn", &IncomingReg::cashierInn, &IncomingReg::setCashierInn},
    {"additionalParam", &IncomingReg::additionalParam, &IncomingReg::setAdditionalParam},
};

// A row that is always written keeps an unset text as an empty one: the archive refuses a
// field without a value, and would lose the whole document with it.
QVariant row(const QString &name, const QString &value)
{
    return QVariantMap{{name, value.isNull() ? QStringLiteral("") : value}};
}

QString hex(quint32 value)
{
    // No prefix and no padding: 26 becomes "1a" and 0 becomes "0".
    return QString::number(value, 16);
}

// 0 for a text that is no such number.
quint32 fromHex(const QString &value)
{
    return value.toUInt(nullptr, 16);
}

quint32 fromDecimal(const QString &value)
{
    // Text that is not decimal, "1a" for instance, gives 0.
    return value.toUInt(nullptr, 10);
}

} // namespace

BaseRegDoc::BaseRegDoc(int docType, QObject *parent)
    : BaseDoc(docType, parent)
{}

BaseRegDoc::~BaseRegDoc() = default;

void BaseRegDoc::setCoreRegData(const CoreRegData &coreRegData)
{
    coreRegData_ = coreRegData;
}

RegData BaseRegDoc::regData() const
{
    // Starts from a copy of the parameters and then sets the registration's own details from the
    // document. The result is independent: later changes to the document don't reach it.
    RegData reg(coreRegData_);
    reg.setRegDt(dt());
    reg.setRegDocNumber(docNumber());
    reg.setFsNumber(fsNumber());
    reg.setFiscalCode(fiscalCode());
    return reg;
}

void BaseRegDoc::clean()
{
    BaseDoc::clean();
    coreRegData_.clean();
}

QVariantMap BaseRegDoc::toMap() const
{
    return FormatUtils::unitMaps(coreRegData_.toMap(), BaseDoc::toMap());
}

QVariantMap BaseRegDoc::toExternalMap() const
{
    return FormatUtils::unitMaps(coreRegData_.toExternalMap(), BaseDoc::toExternalMap());
}

void BaseRegDoc::parseMap(const QVariantMap &map)
{
    BaseDoc::parseMap(map);
    coreRegData_.parseMap(map);
}

QVariantList BaseRegDoc::savedFields() const
{
    const CoreRegData &reg = coreRegData_;
    QVariantList rows = BaseDoc::savedFields();
    rows << row(FIELD_FLAGS, hex(reg.flags())) << row(FIELD_EXT_FLAGS, hex(reg.extFlags().flags()))
         << row(FIELD_TAXES, hex(quint32(reg.taxes())));
    // An empty text gets no row at all, so a reader can't tell it from one that was never set;
    // after clean() both leave the field empty.
    for (const TextField &field : TEXT_FIELDS) {
        const QString &text = (reg.*field.get)();
        if (!text.isEmpty())
            rows << row(QLatin1String(field.name), text);
    }
    if (!reg.additionalParamData().isEmpty()) {
        // Hex pairs keep arbitrary bytes intact in a text column: the bytes 0x01 0xAF are stored
        // as "01af".
        rows << row(FIELD_ADDITIONAL_PARAM_DATA,
                    QString::fromLatin1(reg.additionalParamData().toHex()));
    }
    // The test is on the document's current type, not on its class. setSavedField() has no such
    // test and accepts the row for whichever type it is given.
    if (type() == fdf::DocReRegistration)
        rows << row(FIELD_REASON, hex(reg.reasons().toInt()));
    // Unlike the optional texts, these rows are written even when empty or zero; the numbers are
    // decimal here, so they have to be read with fromDecimal().
    rows << row(FIELD_REGISTERED_WITH, reg.serial())
         << row(FIELD_FS_FFD, QString::number(reg.fsFfd()))
         << row(FIELD_FFD, QString::number(reg.ffd()))
         << row(FIELD_CASHBOX_FFD, QString::number(reg.cashboxFfd()))
         << row(FIELD_REGISTERED_WITH_VERSION, reg.registeredWithVersion())
         << row(FIELD_KEYS_RESOURCE, QString::number(reg.keysResource()));
    return rows;
}

void BaseRegDoc::setSavedField(const QString &name, const QString &value)
{
    CoreRegData &reg = coreRegData_;
    if (name == FIELD_FLAGS) {
        reg.setFlags(fromHex(value));
        return;
    }
    if (name == FIELD_EXT_FLAGS) {
        reg.setExtFlags(fromHex(value));
        return;
    }
    if (name == FIELD_TAXES) {
        // The set is written as an unsigned pattern, so a value of -1 is stored as "ffffffff"; the
        // cast brings it back to -1.
        reg.setTaxes(qint32(fromHex(value)));
        return;
    }
    for (const TextField &field : TEXT_FIELDS) {
        if (name == QLatin1String(field.name)) {
            (reg.*field.set)(value);
            return;
        }
    }
    if (name == FIELD_ADDITIONAL_PARAM_DATA) {
        reg.setAdditionalParamData(QByteArray::fromHex(value.toLatin1()));
        return;
    }
    if (name == FIELD_REASON) {
        reg.setReasons(QFlags<fdf::Reason>::fromInt(fromHex(value)));
        return;
    }
    if (name == FIELD_REGISTERED_WITH) {
        reg.setSerial(value);
        return;
    }
    if (name == FIELD_FS_FFD) {
        // Only the low byte is kept: "4" gives 4, and "260" gives 4 as well.
        reg.setFsFfd(quint8(fromDecimal(value) & 0xFF));
        return;
    }
    if (name == FIELD_FFD) {
        reg.setFfd(quint8(fromDecimal(value) & 0xFF));
        return;
    }
    if (name == FIELD_CASHBOX_FFD) {
        reg.setCashboxFfd(quint8(fromDecimal(value) & 0xFF));
        return;
    }
    if (name == FIELD_REGISTERED_WITH_VERSION) {
        reg.setRegisteredWithVersion(value);
        return;
    }
    if (name == FIELD_KEYS_RESOURCE)
        reg.setKeysResource(quint16(fromDecimal(value) & 0xFFFF));
}

void BaseRegDoc::parseFromTlv(const Tlv &tlv)
{
    // The parameters get the first look at a record; BaseDoc sees only what they turn down, and so
    // logs only tags that neither of them reads.
    if (!coreRegData_.parseFromTlv(tlv))
        BaseDoc::parseFromTlv(tlv);
}
