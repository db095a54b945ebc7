/*
 * Carries the cashier, the additional requisite and the additional data through the forms of a
 * report. The owning report passes in its map, row list or record, and this code adds or reads its
 * own entries there. The tags and the cashier flag fixed at construction decide what is
 * recognised; without the flag the cashier fields are skipped in reading and writing alike.
 * setSavedField and parseFromTlv return whether the entry belonged here, so that the caller can
 * handle the others itself.
 */
#include "docs/workdocextras.h"

#include "docs/basedoc.h"
#include "docs/workdocsupport.h"

namespace {

const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_CASHIER_INN = QStringLiteral("cashierInn");
const QString KEY_ADDITIONAL_PARAM = QStringLiteral("additionalParam");
const QString KEY_ADDITIONAL_DATA = QStringLiteral("additionalData");

} // namespace

WorkDocExtras::WorkDocExtras(quint16 paramTag, quint16 dataTag, bool withCashier)
    : paramTag_(paramTag),
      dataTag_(dataTag),
      withCashier_(withCashier)
{}

void WorkDocExtras::clean()
{
    cashier_ = QString();
    cashierInn_ = QString();
    additionalParam_ = QString();
    additionalData_.clear();
}

void WorkDocExtras::takeIncoming(BaseWorkDoc &doc, const BaseWorkIncoming &incoming, bool overwrite)
{
    // Header and footer are replaced even by empty texts, whatever overwrite says.
    doc.setHeader(incoming.header());
    doc.setFooter(incoming.footer());
    // These three live in the document behind setters, so the rule of workdoc::take is written out
    // for them. With overwrite set, an empty request value also erases what the report held.
    if (overwrite || doc.ownerName().isEmpty())
        doc.setOwnerName(incoming.ownerName());
    if (overwrite || doc.address().isEmpty())
        doc.setAddress(incoming.address());
    if (overwrite || doc.place().isEmpty())
        doc.setPlace(incoming.place());
    if (withCashier_) {
        workdoc::take(cashier_, incoming.cashier(), overwrite);
        workdoc::take(cashierInn_, incoming.cashierInn(), overwrite);
    }
    workdoc::take(additionalParam_, incoming.additionalParam(), overwrite);
    workdoc::take(additionalData_, incoming.additionalData(), overwrite);
}

void WorkDocExtras::insertInto(QVariantMap &map) const
{
    if (withCashier_) {
        map.insert(KEY_CASHIER, cashier_);
        map.insert(KEY_CASHIER_INN, cashierInn_);
    }
    map.insert(KEY_ADDITIONAL_PARAM, additionalParam_);
    // Bytes travel as text: the bytes 0A FF become "0aff", which parseMap turns back into two
    // bytes.
    map.insert(KEY_ADDITIONAL_DATA, workdoc::bytesToHex(additionalData_));
}

void WorkDocExtras::insertExternalInto(QVariantMap &map) const
{
    if (withCashier_) {
        map.insert(KEY_CASHIER, workdoc::textOrNull(cashier_));
        map.insert(KEY_CASHIER_INN, workdoc::textOrNull(cashierInn_));
    }
    map.insert(KEY_ADDITIONAL_PARAM, workdoc::textOrNull(additionalParam_));
    map.insert(KEY_ADDITIONAL_DATA, workdoc::bytesOrNull(additionalData_));
}

void WorkDocExtras::parseMap(const QVariantMap &map)
{
    // Without the flag the cashier fields keep their earlier values instead of being emptied.
    if (withCashier_) {
        cashier_ = map.value(KEY_CASHIER).toString();
        cashierInn_ = map.value(KEY_CASHIER_INN).toString();
    }
    additionalParam_ = map.value(KEY_ADDITIONAL_PARAM).toString();
    additionalData_ = workdoc::bytesFromHex(map.value(KEY_ADDITIONAL_DATA).toString());
}

void WorkDocExtras::appendRows(QVariantList &rows) const
{
    // An empty field gives no row, so loading rows into a used object leaves the old value in that
    // field unless clean is called first.
    workdoc::appendTextRow(rows, KEY_ADDITIONAL_PARAM, additionalParam_);
    workdoc::appendTextRow(rows, KEY_ADDITIONAL_DATA, workdoc::bytesToHex(additionalData_));
    if (withCashier_) {
        workdoc::appendTextRow(rows, KEY_CASHIER, cashier_);
        workdoc::appendTextRow(rows, KEY_CASHIER_INN, cashierInn_);
    }
}

bool WorkDocExtras::setSavedField(const QString &name, const QString &value)
{
    if (name == KEY_ADDITIONAL_PARAM)
        additionalParam_ = value;
    else if (name == KEY_ADDITIONAL_DATA)
        additionalData_ = workdoc::bytesFromHex(value);
    else if (withCashier_ && name == KEY_CASHIER)
        cashier_ = value;
    else if (withCashier_ && name == KEY_CASHIER_INN)
        cashierInn_ = value;
    else
        return false;
    return true;
}

bool WorkDocExtras::parseFromTlv(const Tlv &tlv)
{
    const quint16 tag = tlv.tag();
    // The report's own tags are compared before the cashier's. Texts lose surrounding whitespace,
    // while the data is kept byte for byte.
    if (tag == paramTag_)
        additionalParam_ = tlv.toString().trimmed();
    else if (tag == dataTag_)
        additionalData_ = tlv.value();
    else if (withCashier_ && tag == workdoc::TAG_CASHIER)
        cashier_ = tlv.toString().trimmed();
    else if (withCashier_ && tag == workdoc::TAG_CASHIER_INN)
        cashierInn_ = tlv.toString().trimmed();
    else
        return false;
    return true;
}
