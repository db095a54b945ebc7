// BaseDoc's table of document classes.

#include "data/fdfconstants.h"
#include "docs/basedoc.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"

namespace {

const QString KEY_TYPE = QStringLiteral("type");

} // namespace

// Gives back a plain pointer: with a parent, Qt's object tree deletes the document, and without
// one the caller must. A type that has no case here gets null, so a new document class needs its
// case before maps of that type can be turned into documents.
BaseDoc *BaseDoc::createDoc(int type, QObject *parent)
{
    switch (type) {
    case fdf::DocRegistration:
        return new RegDoc(parent);
    case fdf::DocCycleOpen:
        return new CycleOpenDoc(parent);
    case fdf::DocReceipt:
        return new ReceiptDoc(parent);
    case fdf::DocFosa:
        return new FosaDoc(parent);
    case fdf::DocCycleClose:
        return new CycleCloseDoc(parent);
    case fdf::DocFsClose:
        return new FsCloseDoc(parent);
    case fdf::DocReRegistration:
        return new ReRegDoc(parent);
    case fdf::DocCalcReport:
        return new CalcReportDoc(parent);
    case fdf::DocCorrection:
        return new CorrectionDoc(parent);
    case fdf::DocCorrectionFosa:
        return new CorrectionFosaDoc(parent);
    default:
        return nullptr;
    }
}

QSharedPointer<BaseDoc> BaseDoc::createDocFromMap(const QVariantMap &data, QObject *parent)
{
    bool ok = false;
    // The value may be text: "11" converts to 11 and gives a ReRegDoc, while "abc" clears ok and
    // ends in a null result.
    const int type = data.value(KEY_TYPE).toInt(&ok);
    if (!data.contains(KEY_TYPE) || !ok)
        return {};
    QSharedPointer<BaseDoc> doc(createDoc(type, parent));
    // createDoc() gives null for a type without a class, and that null is returned as it is.
    if (doc)
        doc->parseMap(data);
    return doc;
}
