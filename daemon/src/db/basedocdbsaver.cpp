/*
 * Carries a fiscal document between the document classes and the archive. fromDoc copies the
 * shared fields first and then hands over to fromRegDoc or fromWorkDoc, because registration
 * documents keep their texts in a registration data object while shift-bound ones hold them
 * directly. createDoc goes the opposite way: the stored type number picks the class, the shared
 * setters run, and casts decide which of the two places receives the texts. toMap and the
 * comparison cover the same seventeen fields, so a new field has to be added to each of these
 * paths.
 */
#include "db/basedocdbsaver.h"

#include "data/fdfconstants.h"
#include "data/regdata.h"
#include "docs/baseregdoc.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "utils/formatutils.h"

BaseDocDbSaver::BaseDocDbSaver(const BaseDoc *doc)
{
    fromDoc(doc);
}

// The casts in the last step give null for a document of neither family, and the called method
// then returns at once. In that case the shared fields are new, while format version, shift and
// registration texts stay as the record held them before.
void BaseDocDbSaver::fromDoc(const BaseDoc *doc)
{
    if (!doc)
        return;
    docType_ = doc->type();
    fd_ = static_cast<int>(doc->docNumber());
    fiscalCode_ = doc->fiscalCode();
    dt_ = doc->dt();
    fsNumber_ = doc->fsNumber();
    externalId_ = doc->externalId();
    clientId_ = doc->clientId();
    header_ = doc->header();
    footer_ = doc->footer();
    fields_ = doc->savedFields();
    // The registration documents are told by their type number, not by their class.
    if (docType_ == fdf::DocRegistration || docType_ == fdf::DocReRegistration)
        fromRegDoc(qobject_cast<const BaseRegDoc *>(doc));
    else
        fromWorkDoc(qobject_cast<const BaseWorkDoc *>(doc));
}

void BaseDocDbSaver::fromRegDoc(const BaseRegDoc *doc)
{
    if (!doc)
        return;
    const RegData regData = doc->regData();
    ffd_ = regData.ffd();
    cycle_ = 0;
    address_ = regData.address();
    ownerInn_ = regData.ownerInn();
    regNumber_ = regData.regNumber();
    ownerName_ = regData.ownerName();
    place_ = regData.place();
}

void BaseDocDbSaver::fromWorkDoc(const BaseWorkDoc *doc)
{
    if (!doc)
        return;
    ffd_ = doc->ffd();
    cycle_ = doc->cycle();
    address_ = doc->address();
    ownerInn_ = doc->ownerInn();
    regNumber_ = doc->regNumber();
    ownerName_ = doc->ownerName();
    place_ = doc->place();
}

BaseDoc *BaseDocDbSaver::createDoc(int docType, QObject *parent)
{
    return BaseDoc::createDoc(docType, parent);
}

// The number returns through the reverse cast of the one in fromDoc, so it survives the signed
// storage unchanged.
BaseDoc *BaseDocDbSaver::createDoc(QObject *parent) const
{
    BaseDoc *doc = createDoc(docType_, parent);
    if (!doc)
        return nullptr;
    doc->setDocNumber(static_cast<quint32>(fd_));
    doc->setFiscalCode(fiscalCode_);
    doc->setDt(dt_);
    doc->setFsNumber(fsNumber_);
    doc->setExternalId(externalId_);
    doc->setClientId(clientId_);
    doc->setHeader(header_);
    doc->setFooter(footer_);
    doc->setSavedFields(fields_);
    if (auto *workDoc = qobject_cast<BaseWorkDoc *>(doc)) {
        workDoc->setFfd(ffd_);
        workDoc->setCycle(cycle_);
        workDoc->setAddress(address_);
        workDoc->setOwnerInn(ownerInn_);
        workDoc->setRegNumber(regNumber_);
        workDoc->setOwnerName(ownerName_);
        workDoc->setPlace(place_);
    }
    if (auto *regDoc = qobject_cast<BaseRegDoc *>(doc)) {
        // The current data are read, six fields replaced and the whole written back, so whatever
        // else the new document's registration data hold is kept. The shift is not passed on here,
        // matching the 0 that fromRegDoc stores.
        CoreRegData regData = regDoc->coreRegData();
        regData.setFfd(ffd_);
        regData.setAddress(address_);
        regData.setOwnerInn(ownerInn_);
        regData.setRegNumber(regNumber_);
        regData.setOwnerName(ownerName_);
        regData.setPlace(place_);
        regDoc->setCoreRegData(regData);
    }
    return doc;
}

QVariantMap BaseDocDbSaver::toMap() const
{
    // The fiscal code goes in as decimal text and the date as an ISO string, while the type,
    // number, format version and shift stay numbers.
    return {{QStringLiteral("type"), docType_},
            {QStringLiteral("docNumber"), fd_},
            {QStringLiteral("fiscalCode"), QString::number(fiscalCode_)},
            {QStringLiteral("dt"), FormatUtils::dtToFullIsoStr(dt_)},
            {QStringLiteral("fsNumber"), fsNumber_},
            {QStringLiteral("externalId"), externalId_},
            {QStringLiteral("clientId"), clientId_},
            {QStringLiteral("header"), header_},
            {QStringLiteral("footer"), footer_},
            {QStringLiteral("ffd"), static_cast<int>(ffd_)},
            {QStringLiteral("cycle"), static_cast<int>(cycle_)},
            {QStringLiteral("address"), address_},
            {QStringLiteral("ownerInn"), ownerInn_},
            {QStringLiteral("regNumber"), regNumber_},
            {QStringLiteral("ownerName"), ownerName_},
            {QStringLiteral("place"), place_},
            {QStringLiteral("fields"), fields_}};
}

bool BaseDocDbSaver::operator==(const BaseDocDbSaver &other) const
{
    return docType_ == other.docType_ && fd_ == other.fd_ && fiscalCode_ == other.fiscalCode_
           && dt_ == other.dt_ && fsNumber_ == other.fsNumber_ && externalId_ == other.externalId_
           && clientId_ == other.clientId_ && header_ == other.header_ && footer_ == other.footer_
           && ffd_ == other.ffd_ && cycle_ == other.cycle_ && address_ == other.address_
           && ownerInn_ == other.ownerInn_ && regNumber_ == other.regNumber_
           && ownerName_ == other.ownerName_ && place_ == other.place_ && fields_ == other.fields_;
}
