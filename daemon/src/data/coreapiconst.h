#ifndef COREAPICONST_H
#define COREAPICONST_H

#include "fs/fsrepcode.h"

#include <QtGlobal>

// The two code sets of the service API: the operation a request asks for and the result code
// its answer carries. The rest of the system names them by value (0x2016 is the receipt).
namespace CoreApiConst {

enum RemoteCommand : quint32 {
    OpGetCashierNames = 0x2001,
    OpCheckLogin = 0x2002,
    OpGetStatus = 0x2003,
    OpEmptyCommand = 0x2004,
    OpGetReceiptData = 0x2005,
    OpSaveCashier = 0x2006,
    OpOpenCycle = 0x2007,
    OpCloseCycle = 0x2008,
    OpDownloadCashiers = 0x2009,
    OpPrintPreRegReport = 0x200A,
    OpFiscalize = 0x200B,
    OpCleanFs = 0x200C,
    OpGetCounters = 0x200D,
    OpCalcReport = 0x200E,
    OpOfdExchange = 0x200F,
    OpFindFsDocument = 0x2010,
    OpFindOfdTicket = 0x2011,
    OpTlvDocument = 0x2012,
    OpRegArchiveDocument = 0x2013,
    OpRegArchiveTlvDocument = 0x2014,
    OpCloseFs = 0x2015,
    OpReceipt = 0x2016,
    OpCorrection = 0x2017,
    OpCheckLabel = 0x2018,
    OpGetOfdSettings = 0x2019,
    OpSetOfdSettings = 0x201A,
    OpGetOfflineNotifications = 0x201B,
    OpRemoveCashier = 0x201C,
    OpSelfTest = 0x201D,
    OpPrintNotPrinted = 0x201E,
    OpGetModelData = 0x201F,
    OpPrintText = 0x2020,
    OpXReport = 0x2021,
    OpFsReport = 0x2022,
    OpFullClean = 0x2023,
    OpCopyDocument = 0x2024,
    OpReadSettings = 0x2025,
    OpWriteSettings = 0x2026,
    OpCleanLabels = 0x2027,
    OpCashIn = 0x2028,
    OpCashOut = 0x2029,

    OpFirst = OpGetCashierNames,
    OpLast = OpCashOut
};

// Result codes, compared as signed integers. 0 is success.
enum ErrorCode : qint32 {
    Ok = 0,
    ErrUnsupportedCommand = 1,
    ErrBadSumFormat = 2,
    ErrBadCashierData = 4,
    ErrBadTransactionType = 5,
    ErrBadFiscalDocument = 6,
    ErrEmptyTransactionId = 7,
    ErrBadRequisite = 8,
    ErrFsOfOtherCashbox = 9,
    ErrBadSerialNumber = 10,
    ErrBadTagValue = 11,
    ErrBadUserInn = 12,
    ErrBadRegNumber = 13,
    ErrAccessDenied = 14,
    ErrCoreServiceUnavailable = 15,
    ErrSerialWriteFailed = 16,
    ErrSerialAlreadyWritten = 17,
    ErrNoSerialNumber = 18,
    ErrNoFiscalModule = 19,
    ErrFiscalizationFailed = 20,
    ErrDbRead = 21,
    ErrDbWrite = 22,
    ErrNotFiscalized = 23,
    ErrCycleAlreadyOpen = 24,
    ErrCycleClosed = 25,
    ErrCycleOver24Hours = 26,
    ErrReceiptEncoding = 27,
    ErrCardPaymentExceedsTotal = 28,
    ErrInsufficientPayment = 29,
    ErrEmptyFsStatus = 30,
    ErrFsExchange = 31,
    ErrFsHasUnsentDocuments = 32,
    ErrMissingTags = 33,
    ErrNoItemUnitPrice = 34,
    ErrBadItemUnitPrice = 35,
    ErrBadItemPrice = 36,
    ErrBadItemQuantity = 37,
    ErrEmptyItemName = 38,
    ErrBadAgentData = 39,
    ErrBadProviderInn = 40,
    ErrNoProviderData = 41,
    ErrBadItemUnit = 42,
    ErrBadVatRate = 43,
    ErrKeysServer = 44,
    ErrNoItems = 45,
    ErrReceiptNotPaid = 46,
    ErrOverpayment = 47,
    ErrBadTaxSystem = 48,
    ErrBadReceiptTotal = 49,
    ErrNoCorrectionReason = 50,
    ErrLabelTooLong = 51,
    ErrLabelsNotSupported = 52,
    ErrNoLabel = 53,
    ErrUnexpectedTag = 54,
    ErrNoLabelServerLink = 55,
    ErrFsLabelCheck = 56,
    ErrOismLabelCheck = 57,
    ErrOfflineOnly = 58,
    ErrOfflineExportFile = 59,
    ErrFsFfdNotSupported = 60,
    ErrFfdNotSupported = 61,
    ErrFfdRead = 62,
    ErrInternalStorage = 63,
    ErrDuplicateExternalId = 64,
    ErrHasNotPrintedDocument = 65,
    ErrNoRequestedData = 66,
    ErrKeysUpdateStatus = 67,
    ErrItemParse = 69,
    ErrSettingsSectionNotSupported = 70,
    ErrReceiptTotalTooLarge = 71,
    ErrTwoCashboxVersions = 72,
    ErrNotEnoughCash = 80,

    // The register's link is lost: the link's own reply code (fs::REP_NO_LINK). The request
    // was not carried out, or its outcome is not known; its repeat under the same external id
    // tells.
    ErrNoLink = 0x1FD,
    // What a result holds until one is set.
    ErrUnset = 511,

    ErrPrinter = 975,
    ErrPrinter1000 = 1000,
    ErrPrinter1001 = 1001,
    ErrPrintText = 1002,
    ErrPrintImage = 1003,
    ErrPrinterBusy = 1004,
    ErrNoPaper = 1005,
    ErrPrinter1006 = 1006,
    ErrPrinter1007 = 1007,
    ErrPrinterOverheat = 1008,
    ErrPrinterApi = 1009,
    ErrPrinterNoFonts = 1010,
    ErrPrinterController = 1011,

    // The fiscal storage's own error N is reported as ErrFsBase + N.
    ErrFsBase = 0x500,
    ErrFsUnknownCommand = 0x501,
    ErrFsWrongState = 0x502,
    ErrFsFailure = 0x503,
    ErrFsCryptoFailure = 0x504,
    ErrFsLifetime = 0x505,
    ErrFsOverflow = 0x506,
    ErrFsBadDateTime = 0x507,
    ErrFsNoData = 0x508,
    ErrFsBadParams = 0x509,
    ErrFsBadCommand = 0x50A,
    ErrFsForbiddenTags = 0x50B,
    ErrFsDuplicateData = 0x50C,
    ErrFsMissingData = 0x50D,
    ErrFsTooManyItems = 0x50E,
    ErrFsTlvTooLarge = 0x510,
    ErrFsNoTransport = 0x511,
    ErrFsExhausted = 0x512,
    ErrFsResourceLimit = 0x514,
    ErrFsSendTimeout = 0x515,
    ErrFsCycleTooLong = 0x516,
    ErrFsBadTimeGap = 0x517,
    ErrFsBadTag = 0x518,
    ErrFsTagMismatch = 0x519,
    ErrFsBadResponse = 0x520,
    ErrFsKeysRefused = 0x523,
    ErrFsKeysUnknownAnswer = 0x524,
    ErrFsKeysRetry = 0x530,
    ErrFsLabelsForbidden = 0x532,
    ErrFsLabelsSequence = 0x533,
    ErrFsLabelsBlocked = 0x534,
    ErrFsLabelTableFull = 0x535,
    ErrFsKeysExpired = 0x536,
    ErrFsTlvMissingTags = 0x53C,
    ErrFsLabelNotChecked = 0x53E,

    // Failures of the link to the fiscal storage.
    ErrFsParseReply = 0x5FD,
    ErrFsNoLink = 0x5FE,
    ErrFsUndefined = 0x5FF,

    ErrServiceAccess = 0x10000001,
    ErrCashboxNotReady = 0x20000001
};

// The register's reply code for lack of cash in the drawer.
constexpr fs::RepCode RepNotEnoughCash = 0x128;

// The error code under which a failed register command is reported: 0x128 becomes
// ErrNotEnoughCash, every other reply code keeps its number.
ErrorCode fromRepCode(fs::RepCode code);

// The untranslated message of a code that has one of its own (UTF-8, to be passed through
// the translation system with the context "QObject"), or nullptr.
const char *errorMessage(ErrorCode code);

} // namespace CoreApiConst

#endif // COREAPICONST_H
