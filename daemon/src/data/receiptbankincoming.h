#ifndef RECEIPTBANKINCOMING_H
#define RECEIPTBANKINCOMING_H

#include <QFlags>

// What the cashier program asks of the bank terminal for a receipt. A client-side record: it
// has no map form, since the daemon takes no such record.
class ReceiptBankIncoming
{
public:
    enum Option : quint32 {
        // The card sum is paid through the bank terminal.
        UsePosTerminal = 0x01
    };
    Q_DECLARE_FLAGS(Options, Option)

    ReceiptBankIncoming() = default;
    ReceiptBankIncoming(const ReceiptBankIncoming &other) = default;
    ReceiptBankIncoming &operator=(const ReceiptBankIncoming &other) = default;
    ~ReceiptBankIncoming() = default;

    Options options() const { return options_; }
    void setOptions(const QFlags<Option> &options) { options_ = options; }
    bool usePosTerminal() const { return options_.testFlag(UsePosTerminal); }

    bool operator==(const ReceiptBankIncoming &other) const { return options_ == other.options_; }
    bool operator!=(const ReceiptBankIncoming &other) const { return !(*this == other); }

private:
    Options options_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReceiptBankIncoming::Options)

#endif // RECEIPTBANKINCOMING_H
