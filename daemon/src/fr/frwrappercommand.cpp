// The part of the command layer both builds share: the cashier and password that commands
// carry, the prefix of a command, and the path from a command to exec.
#include "fr/frwrapper.h"

#include <QtEndian>

#include <algorithm>

quint32 FsWrapper::password() const
{
    // A password that was set wins for every cashier. The fallback applies only to cashier 255
    // without one; other cashiers then send 0.
    if (password_ != 0)
        return password_;
    return cashier_ == FALLBACK_CASHIER ? fallbackPassword_ : 0;
}

QByteArray FsWrapper::cashierPrefix(quint16 code) const
{
    // Stored sends both fields as they are, zeros included. Resolved replaces a zero cashier with
    // 255 and takes the password from password(). Clock swaps the pair as a whole as soon as
    // either half is 0, so a stored cashier is not sent with the fallback password.
    switch (fs::prefixForm(code)) {
    case fs::PrefixForm::Stored:
        return FsWrapper::prefixBytes(cashier_, password_);
    case fs::PrefixForm::Resolved:
        return FsWrapper::prefixBytes(cashier_ == 0 ? quint8(0xFF) : cashier_, password());
    case fs::PrefixForm::Clock:
        if (cashier_ == 0 || password_ == 0)
            return FsWrapper::prefixBytes(0xFF, fallbackPassword_);
        return FsWrapper::prefixBytes(cashier_, password_);
    case fs::PrefixForm::None:
        break;
    }
    return QByteArray();
}

void FsWrapper::setCashier(int newCashier)
{
    // Only the low byte is kept: -1 becomes 255, the fallback cashier, and 256 becomes 0, which
    // counts as not set.
    cashier_ = quint8(newCashier & 0xFF);
}

void FsWrapper::setPassword(int newPassword)
{
    password_ = quint32(newPassword);
}

fs::RepCode FsWrapper::fromParsingRes(fs::RepParsingRes res)
{
    return res == fs::RepParsingOk ? fs::REP_OK : fs::REP_BAD_REPLY;
}

fs::RepCode FsWrapper::command(quint16 code, const QByteArray &params, FsRep &rep,
                               const FsRwTimeout &timeout)
{
    // The prefix counts towards the data size that exec checks.
    return exec(FsReq(code, cashierPrefix(code) + params), rep, timeout);
}

fs::RepCode FsWrapper::command(quint16 code, const QByteArray &params, const FsRwTimeout &timeout)
{
    FsRep rep;
    return command(code, params, rep, timeout);
}

QByteArray FsWrapper::prefixBytes(quint8 cashier, quint32 password)
{
    // Cashier 1 with password 30 gives 01 1E 00 00 00.
    QByteArray out(5, '\0');
    out[0] = char(cashier);
    qToLittleEndian(password, out.data() + 1);
    return out;
}

fs::RepCode FsWrapper::writeSerialOfSize(const QString &serial, int maxSize)
{
    const QString trimmed = serial.trimmed();
    bool ok = false;
    const qulonglong number = trimmed.toULongLong(&ok, 10);
    // toULongLong accepts a leading sign; the register takes digits only.
    const bool digitsOnly =
        std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digitsOnly || number == 0 || trimmed.size() > maxSize)
        return fs::REP_BAD_SERIAL;
    // The text goes out as typed, not the number, so leading zeros are kept and count towards
    // maxSize: "0012" is sent as four characters.
    return command(0x13F, trimmed.toLatin1(), FsRwTimeout{2000, 1000});
}
