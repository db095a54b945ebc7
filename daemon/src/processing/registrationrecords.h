#ifndef REGISTRATIONRECORDS_H
#define REGISTRATIONRECORDS_H

#include "data/incomingreg.h"
#include "fs/tlv.h"

#include <QVariantMap>

#include <optional>

class ModelData;
class RegData;

// What a registration request signs: the kind of its start command, the records it sends and
// the values of its commit. The fiscalisation controller builds its commands from these, and
// the operation table compares two requests by them, without a controller.
class RegistrationRecords
{
public:
    // Kinds of the registration start command.
    enum Kind : quint8 {
        KindRegistration = 0,
        KindFsChange = 1,
        KindReRegistration = 2
    };

    // The storage format version every document of this register is made in.
    static constexpr quint8 FFD_1_2 = 4;
    // Reasons added to a re-registration without a new storage while the storage's current
    // format is another: the register's version and the format change.
    static constexpr quint32 FFD_UPGRADE_REASONS = 0x200040;

    static Kind kind(const IncomingReg &reg);
    // The register flag byte of the registration commit; the request's mode word orders its
    // bits otherwise.
    static quint8 modeByte(const IncomingReg &reg);
    // The extended register flag byte of the registration commit.
    static quint8 extModeByte(const IncomingReg &reg);
    // The records of a registration, in the order the storage takes them.
    static Tlv::Stlv parameters(const IncomingReg &reg, const ModelData &model);
    // The reasons word of the commit: none for a registration.
    static std::optional<quint32> commitReasons(const IncomingReg &reg, quint8 currentFfd);
    // Whether two registration requests sign the same: the kind, the records and every value
    // of the commit (the register's own serial and version are the same for both).
    static bool signsSame(const QVariantMap &first, const QVariantMap &repeat, const RegData &);
};

#endif // REGISTRATIONRECORDS_H
