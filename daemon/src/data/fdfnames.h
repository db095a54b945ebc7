#ifndef FDFNAMES_H
#define FDFNAMES_H

#include "data/fdfconstants.h"

#include <QString>
#include <QStringList>

// The short Russian texts that the register prints for fiscal-data-format values, and the
// validity of item units and agent kinds. A value without a text gives no text.
namespace fdf {

// Storage warnings: bit 0 less than 3 days left, 1 less than 30 days, 2 memory full,
// 3 the operator does not answer.
QStringList fsWarningNames(int warnings);
// Operator notices, joined by ", ".
QString ofdNoticeNames(const quint32 &notices);
// Taxation systems, joined by ", ".
QString taxSystemNames(const Taxes &taxes);
// Conditions of use of a tag 1290 word, one text per set bit.
QStringList regUsageNames(const quint32 &flags);
// The numbers of the set bits counted from 1, joined by ", ".
QString flagNumbers(const quint32 &flags);
QString paymentObjectName(ReceiptOperationType type);
QString itemUnitName(ItemUnit unit);
// The mark printed after a marked item, by its check-label flags.
QString labelCheckMark(quint32 checkLabelFlags);

bool isValidItemUnit(ItemUnit unit);
// True when the value names exactly one agent kind.
bool isValidAgentFlag(ItemPayAgentFlag flag);

} // namespace fdf

#endif // FDFNAMES_H
