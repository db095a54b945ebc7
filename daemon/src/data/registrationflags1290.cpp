/*
 * Holds the registration conditions as one 32-bit word and converts it between several forms. The
 * fiscal storage's two flag sets are merged into the word through lookup tables, in that direction
 * only. The internal map carries the whole word as one number, while the external map carries
 * named conditions and therefore only part of it. Reading a map accepts either form, the number
 * taking precedence.
 */
#include "data/registrationflags1290.h"

#include "data/namedbits.h"

namespace {

const QString EXT_FLAGS_KEY = QStringLiteral("extFlags");

// The conditions that the API names; the rest travel only inside "extFlags".
const NamedBit NAMED_FLAGS[] = {
    {"externalPrinter", fdf::ExternalPrinter},
    {"fosaCashbox", fdf::FosaCashbox},
    {"internetOnly", fdf::InternetOnly},
    {"excisableProducts", fdf::ExcisableProducts},
    {"labledProducts", fdf::LabledProducts},
    {"servicesOnly", fdf::ServicesOnly},
    {"gamesCashbox", fdf::GamesCashbox},
    {"lotteryCashbox", fdf::LotteryCashbox},
    {"pawnshop", fdf::Pawnshop},
    {"insurance", fdf::Insurance},
};

// One type for each storage flag set: wordBits deduces the flag type from both arguments, so
// passing one set with the other set's table does not compile.
template<typename StorageFlag>
struct StorageBit
{
    StorageFlag storage;
    fdf::RegFlag1290 bit;
};

const StorageBit<fs::RegFlag> REGISTER_BITS[] = {
    {fs::RegFlag::ServicesOnly, fdf::ServicesOnly}, {fs::RegFlag::FosaCashbox, fdf::FosaCashbox},
    {fs::RegFlag::InternetOnly, fdf::InternetOnly}, {fs::RegFlag::Restaurant, fdf::Restaurant},
    {fs::RegFlag::Wholesale, fdf::Wholesale},
};

const StorageBit<fs::ExtRegFlag> EXTENDED_BITS[] = {
    {fs::ExtRegFlag::ExcisableProducts, fdf::ExcisableProducts},
    {fs::ExtRegFlag::GamesCashbox, fdf::GamesCashbox},
    {fs::ExtRegFlag::LotteryCashbox, fdf::LotteryCashbox},
    {fs::ExtRegFlag::ExternalPrinter, fdf::ExternalPrinter},
    {fs::ExtRegFlag::LabledProducts, fdf::LabledProducts},
    {fs::ExtRegFlag::Pawnshop, fdf::Pawnshop},
    {fs::ExtRegFlag::Insurance, fdf::Insurance},
    {fs::ExtRegFlag::AutoCashboxForLabled, fdf::AutoCashboxForLabled},
};

template<typename StorageFlag, std::size_t N>
quint32 wordBits(const QFlags<StorageFlag> &bytes, const StorageBit<StorageFlag> (&table)[N])
{
    // Only the low eight bits count: 0x105 is read as 0x05, and a table entry above 0xFF would
    // never match.
    const quint32 lowByte = static_cast<quint32>(bytes.toInt()) & 0xFFu;
    quint32 word = 0;
    // A storage flag without a table entry is dropped silently.
    for (const auto &entry : table) {
        if (lowByte & static_cast<quint32>(entry.storage))
            word |= entry.bit;
    }
    return word;
}

} // namespace

RegistrationFlags1290::RegistrationFlags1290(quint32 flags)
    : flags_(flags)
{}

RegistrationFlags1290::RegistrationFlags1290(const QVariantMap &map)
{
    parseMap(map);
}

void RegistrationFlags1290::setFlags(quint32 flags)
{
    flags_ = flags;
}

void RegistrationFlags1290::setFlags(const QFlags<fs::RegFlag> &regFlags,
                                     const QFlags<fs::ExtRegFlag> &extFlags)
{
    // The whole word is replaced, so a bit set earlier that neither table yields is lost.
    flags_ = wordBits(regFlags, REGISTER_BITS) | wordBits(extFlags, EXTENDED_BITS);
}

// Touches only the mask's bits: with the word 6, switching mask 2 off leaves 4, and switching it
// on again gives 6.
void RegistrationFlags1290::setFlag(const fdf::RegFlag1290 &mask, bool on)
{
    if (on)
        flags_ |= mask;
    else
        flags_ &= ~static_cast<quint32>(mask);
}

void RegistrationFlags1290::parseMap(const QVariantMap &map)
{
    const auto ext = map.constFind(EXT_FLAGS_KEY);
    if (ext != map.constEnd()) {
        // A number or a text that reads as one; the word is the low 32 bits, so that the
        // signed form written by toMap reads back unchanged.
        bool ok = false;
        const qlonglong value = ext.value().toLongLong(&ok);
        // Both -1 and 4294967295 give 0xFFFFFFFF. A value that does not read as a number gives 0,
        // and the named keys are not consulted even then.
        flags_ = ok ? static_cast<quint32>(value) : 0u;
        return;
    }
    flags_ = readNamedBits(map, NAMED_FLAGS, 0);
}

QVariantMap RegistrationFlags1290::toMap() const
{
    // A word with the top bit set comes out negative: 0x80000001 is written as -2147483647.
    return {{EXT_FLAGS_KEY, static_cast<qint32>(flags_)}};
}

QVariantMap RegistrationFlags1290::toExternalMap() const
{
    // Restaurant, Wholesale and AutoCashboxForLabled have no entry in the table, so this form
    // cannot restore the full word.
    return namedBitsMap(flags_, NAMED_FLAGS);
}
