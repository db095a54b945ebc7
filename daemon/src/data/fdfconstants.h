#ifndef FDFCONSTANTS_H
#define FDFCONSTANTS_H

#include <QFlags>
#include <QtGlobal>

// Values of the fiscal data format (FFD) that travel as single bytes or flag words.
namespace fdf {

// Tags of the records that more than one record file writes or reads.
constexpr quint16 TAG_QUANTITY = 1023;
constexpr quint16 TAG_VAT_AMOUNTS = 1115;
constexpr quint16 TAG_VAT_RATE = 1199;
constexpr quint16 TAG_AGENT_DATA = 1223;
constexpr quint16 TAG_PROVIDER_DATA = 1224;
constexpr quint16 TAG_BUYER_INN = 1228;
constexpr quint16 TAG_LABEL_MODE = 2102;
constexpr quint16 TAG_ITEM_UNIT = 2108;

// Taxation systems, tag 1062 (a set of them) and tag 1055 (one of them).
enum Tax : quint8 {
    TaxOsn = 0x01, // general system
    TaxUsnIncome = 0x02, // simplified, on income
    TaxUsnIncomeExpense = 0x04, // simplified, on income less expenses
    TaxEnvd = 0x08, // single tax on imputed income
    TaxEshn = 0x10, // unified agricultural tax
    TaxPatent = 0x20 // patent system
};
using Taxes = QFlags<Tax>;

// Payment attribute of a receipt, tag 1054. PaymentUnset marks a receipt whose attribute has not
// been given.
enum PaymentType : quint8 {
    PaymentIncome = 1, // income
    PaymentIncomeReturn = 2, // return of income
    PaymentExpense = 3, // expense
    PaymentExpenseReturn = 4, // return of expense
    PaymentUnset = 0x80
};

// Conditions of use of the register, tag 1290: one bit each.
enum RegFlag1290 : quint32 {
    ExternalPrinter = 0x00000002, // printer installed in a vending machine
    FosaCashbox = 0x00000004, // automated system for strict-reporting forms
    InternetOnly = 0x00000020, // settlements on the internet only
    ExcisableProducts = 0x00000040, // excisable goods
    LabledProducts = 0x00000100, // goods with marking codes
    ServicesOnly = 0x00000200, // services only
    GamesCashbox = 0x00000400, // gambling
    LotteryCashbox = 0x00000800, // lottery
    Pawnshop = 0x00001000, // pawnshop
    Insurance = 0x00002000, // insurance
    AutoCashboxForLabled = 0x00004000, // vending machine for marked goods
    Restaurant = 0x00008000, // catering
    Wholesale = 0x00010000 // wholesale trade with organisations and entrepreneurs
};

// Reasons for changing the registration data, tag 1205: one bit each.
enum Reason : quint32 {
    FsChange = 0x00000001,
    OfdChange = 0x00000002,
    UserNameChange = 0x00000004,
    AddressChange = 0x00000008,
    OfflineToOnline = 0x00000010,
    OnlineToOffline = 0x00000020,
    CashboxVersionChange = 0x00000040,
    TaxesChange = 0x00000080,
    BoxIdChange = 0x00000100,
    AutoToSingle = 0x00000200,
    SingleToAuto = 0x00000400,
    BasicToFosa = 0x00000800,
    FosaToBasic = 0x00001000,
    InternetToBasic = 0x00002000,
    BasicToInternet = 0x00004000,
    GamesToBasic = 0x00020000,
    BasicToGames = 0x00040000,
    LotteryToBasic = 0x00080000,
    BasicToLottery = 0x00100000,
    FfdChange = 0x00200000,
    AnotherReasons = 0x80000000
};
using Reasons = QFlags<Reason>;

// Subject of calculation of a receipt item, tag 1212.
enum class ReceiptOperationType : quint8 {
    None = 0,
    Commodity = 1,
    ExcisableCommodity = 2,
    Job = 3,
    Service = 4,
    GamblingBet = 5,
    GamblingWin = 6,
    LotteryTicket = 7,
    LotteryWin = 8,
    IntellectualActivity = 9,
    Payment = 10,
    AgentCommission = 11,
    Pay = 12,
    AnotherSubject = 13,
    PropertyRight = 14,
    NonOperatingIncome = 15,
    OtherContributions = 16,
    TradeFee = 17,
    ResortFee = 18,
    Deposit = 19,
    Expense = 20,
    PensionInsuranceIp = 21,
    PensionInsurance = 22,
    MedicalInsuranceIp = 23,
    MedicalInsurance = 24,
    SocialInsurance = 25,
    CasinoPayment = 26,
    CashIssue = 27,
    ExcisableNotMarked = 30,
    ExcisableMarked = 31,
    CommodityNotMarked = 32,
    CommodityMarked = 33
};

// Payment method of a receipt item, tag 1214.
enum class ItemPaymentType : quint8 {
    None = 0,
    FullPrepayment = 1, // prepayment of the whole price
    Prepayment = 2, // partial prepayment
    Advance = 3, // advance payment: the item may have no name
    FullPayment = 4, // full payment on handing over
    PartialPayment = 5, // partial payment and credit
    CreditTransfer = 6, // handed over on credit
    CreditPayment = 7 // payment of a credit
};

// Measure unit of a quantity, tag 2108.
enum class ItemUnit : quint8 {
    Piece = 0,
    Gram = 10,
    Kilogram = 11,
    Ton = 12,
    Centimeter = 20,
    Decimeter = 21,
    Meter = 22,
    SquareCentimeter = 30,
    SquareDecimeter = 31,
    SquareMeter = 32,
    Milliliter = 40,
    Liter = 41,
    CubicMeter = 42,
    KilowattHour = 50,
    Gigacalorie = 51,
    Day = 70,
    Hour = 71,
    Minute = 72,
    Second = 73,
    Kilobyte = 80,
    Megabyte = 81,
    Gigabyte = 82,
    Terabyte = 83,
    OtherUnit = 255
};

// Planned status of a marked item, tag 2003.
enum LabelProductStatus : quint8 {
    LpsNone = 0, // not given
    LpsPieceSold = 1, // piece goods, sale
    LpsMeasuredSold = 2, // measured goods, sale
    LpsPieceReturned = 3, // piece goods, return
    LpsMeasuredReturned = 4, // measured goods, return
    LpsReserved5 = 5,
    LpsReserved6 = 6,
    LpsUndefined = 255 // other goods, status not determined
};

// Agent kind of a receipt item, tag 1222; a valid value names exactly one kind.
enum class ItemPayAgentFlag : quint8 {
    NoAgent = 0x00,
    BankPayAgent = 0x01,
    BankPaySubagent = 0x02,
    PayAgent = 0x04,
    PaySubagent = 0x08,
    Attorney = 0x10,
    CommissionAgent = 0x20,
    OtherAgent = 0x40
};

// Marking-code type for the storage's check of a code, tag 2100.
enum LabelCodeType : quint8 {
    LctUnrecognized = 0, // no check part the storage can read
    LctShortCode = 1, // short marking code
    LctCheck88 = 2, // code with an 88-character check part
    LctCheck44Valid = 3, // code with a 44-character check part whose tail check matches
    LctCheck44Invalid = 4, // code with a 44-character check part whose tail check differs
    LctCheck4 = 5 // code with a 4-character check part
};

// The storage's verdict on a marking code it checked itself (command 0xB1, reply byte 0) and
// the status of that check (reply byte 1): bytes the storage defines, passed on unchanged.
enum LabelCodeCheckFsResult : quint8 {
};
enum LabelCodeCheckFsStatus : quint8 {
};

// VAT rate of a receipt item or of a receipt's VAT sum, tag 1199. 0 is no rate.
enum class VatRate : quint8 {
    None = 0,
    Vat20 = 1, // 20%
    Vat10 = 2, // 10%
    Vat20_120 = 3, // calculated rate 20/120
    Vat10_110 = 4, // calculated rate 10/110
    Vat0 = 5, // 0%
    NoVat = 6, // without VAT
    Vat5 = 7, // 5%
    Vat7 = 8, // 7%
    Vat5_105 = 9, // calculated rate 5/105
    Vat7_107 = 10, // calculated rate 7/107
    Vat22 = 11, // 22%
    Vat22_122 = 12 // calculated rate 22/122
};

// Document types: the fiscal documents of the storage, the documents of the marking exchange
// and the register's statistics reports, which are no fiscal documents.
enum DocType : quint8 {
    DocRegistration = 1, // registration report
    DocCycleOpen = 2, // shift-open report
    DocReceipt = 3, // receipt
    DocFosa = 4, // strict-reporting form
    DocCycleClose = 5, // shift-close report
    DocFsClose = 6, // fiscal storage close report
    DocOfdConfirmation = 7, // operator's confirmation
    DocReRegistration = 11, // report on the change of registration parameters
    DocCalcReport = 21, // settlement-state report
    DocCorrection = 31, // correction receipt
    DocCorrectionFosa = 41, // correction strict-reporting form
    DocLabelRequest = 81, // marking-code request
    DocLabelNotification = 82, // notification of a sale of marked goods
    DocLabelResponse = 83, // answer to a marking-code request
    DocNotificationTicket = 84, // receipt of a notification
    DocCycleStatistics = 201, // shift statistics (X-report)
    DocFsStatistics = 202 // fiscal storage statistics
};

// Flags of incorrect marking-code answers of a shift, tag 2112: one byte a flag, the set of a
// shift is their OR.
enum IncorrectLabelsFlag : quint8 {
    IncorrectLabelResponse = 0x02, // a code could be checked only offline
    IncorrectLabelTicket = 0x04
};
using IncorrectLabelsFlags = QFlags<IncorrectLabelsFlag>;

// Flags of incorrect notifications of a shift, tag 2113, kept as those of tag 2112.
enum IncorrectNotificationsFlag : quint8 {
    IncorrectRequest = 0x01,
    IncorrectNotification = 0x02
};
using IncorrectNotificationsFlags = QFlags<IncorrectNotificationsFlag>;

} // namespace fdf

Q_DECLARE_OPERATORS_FOR_FLAGS(fdf::Taxes)
Q_DECLARE_OPERATORS_FOR_FLAGS(fdf::Reasons)
Q_DECLARE_OPERATORS_FOR_FLAGS(fdf::IncorrectLabelsFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(fdf::IncorrectNotificationsFlags)

#endif // FDFCONSTANTS_H
