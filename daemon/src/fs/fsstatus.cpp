/*
 * Keeps the decoded storage status and converts it to and from maps and to HTML lines. Both ways
 * of setting the phase pass through isValidPhase(), so phase_ holds either a known phase or
 * PHASE_NONE. commonMap() builds the keys shared by both map forms and leaves out unset values,
 * which parseMap() turns back into the defaults.
 */
#include "fs/fsstatus.h"

#include "fs/statushtml.h"
#include "utils/formatutils.h"

namespace {

const QString KEY_PHASE = QStringLiteral("phase");
const QString KEY_CURRENT_DOC = QStringLiteral("currentDoc");
const QString KEY_HAS_DOC_DATA = QStringLiteral("hasDocData");
const QString KEY_CYCLE_IS_OPEN = QStringLiteral("cycleIsOpen");
const QString KEY_WARNINGS = QStringLiteral("warnings");
const QString KEY_LAST_DOC_DT = QStringLiteral("lastDocDt");
const QString KEY_SERIAL = QStringLiteral("serial");
const QString KEY_LAST_FD = QStringLiteral("lastFd");

// A flag key: present means its value decides, absent means false.
bool flagOf(const QVariantMap &map, const QString &key)
{
    // The value is read as a number, so 1, "1" and true all give true.
    return map.contains(key) && map.value(key).toInt() != 0;
}

} // namespace

FsStatus::FsStatus() = default;

FsStatus::FsStatus(const QVariantMap &map)
{
    parseMap(map);
}

bool FsStatus::operator==(const FsStatus &other) const
{
    return phase_ == other.phase_ && currentDoc_ == other.currentDoc_
           && hasDocData_ == other.hasDocData_ && cycleIsOpen_ == other.cycleIsOpen_
           && warnings_ == other.warnings_ && lastDocDt_ == other.lastDocDt_
           && serial_ == other.serial_ && lastFd_ == other.lastFd_;
}

void FsStatus::setPhase(quint8 phase)
{
    phase_ = isValidPhase(phase) ? phase : PHASE_NONE;
}

// Clearing one bit folds two phases into one test: 3 without bit 1 is 1, and 15 without bit 3 is
// 7. A value such as 11 becomes 9 in the first test and 3 in the second, so it is refused.
bool FsStatus::isValidPhase(int phase)
{
    // 1 and 3 differ in bit 1 only, 7 and 15 in bit 3 only.
    return (phase & ~0x02) == 1 || (phase & ~0x08) == 7;
}

bool FsStatus::isValid() const
{
    return isValidPhase(phase_);
}

bool FsStatus::isComplete() const
{
    // An emptiness test is enough because setSerial() and parseMap() both trim, so a number made
    // of blanks is already empty.
    return isValid() && !serial_.isEmpty();
}

QVariantMap FsStatus::commonMap() const
{
    QVariantMap map;
    // Leaving out an invalid phase loses nothing: parseMap() reads the missing key as 0, which is
    // not a phase, and stores PHASE_NONE.
    if (isValid())
        map.insert(KEY_PHASE, int(phase_));
    if (currentDoc_ != 0)
        map.insert(KEY_CURRENT_DOC, int(currentDoc_));
    if (warnings_ != 0)
        map.insert(KEY_WARNINGS, int(warnings_));
    if (lastDocDt_.isValid())
        map.insert(KEY_LAST_DOC_DT, FormatUtils::dtToFullIsoStr(lastDocDt_));
    const QString serial = serial_.trimmed();
    if (!serial.isEmpty())
        map.insert(KEY_SERIAL, serial);
    if (lastFd_ != 0)
        map.insert(KEY_LAST_FD, lastFd_);
    return map;
}

QVariantMap FsStatus::toMap() const
{
    QVariantMap map = commonMap();
    // The two flags are added here and not in commonMap(), which keeps them out of the external
    // form.
    if (hasDocData_)
        map.insert(KEY_HAS_DOC_DATA, 1);
    if (cycleIsOpen_)
        map.insert(KEY_CYCLE_IS_OPEN, 1);
    return map;
}

QVariantMap FsStatus::toExternalMap() const
{
    return commonMap();
}

void FsStatus::parseMap(const QVariantMap &map)
{
    // The phase is checked as a full int before it is narrowed. Narrowing first would turn 257
    // into 1, a valid phase.
    const int phase = map.value(KEY_PHASE).toInt();
    phase_ = isValidPhase(phase) ? quint8(phase) : PHASE_NONE;
    currentDoc_ = quint8(map.value(KEY_CURRENT_DOC).toInt());
    hasDocData_ = flagOf(map, KEY_HAS_DOC_DATA);
    cycleIsOpen_ = flagOf(map, KEY_CYCLE_IS_OPEN);
    // commonMap() writes the flags as an int, so this cast restores the same 32 bits even when the
    // top bit made that int negative.
    warnings_ = quint32(map.value(KEY_WARNINGS).toInt());
    lastDocDt_ = map.contains(KEY_LAST_DOC_DT)
                     ? FormatUtils::strToDt(map.value(KEY_LAST_DOC_DT).toString())
                     : QDateTime();
    serial_ = map.value(KEY_SERIAL).toString().trimmed();
    lastFd_ = map.value(KEY_LAST_FD).toUInt();
}

QStringList FsStatus::toHtml() const
{
    using namespace statushtml;
    // The serial may come from a map as free text, so it is escaped to keep characters such as "<"
    // from being read as markup.
    QStringList html{STORAGE_TITLE, TABLE_HEAD,
                     row(QStringLiteral("ФН:"), serial_.toHtmlEscaped())};
    html << statusRows(*this) << TABLE_END;
    return html;
}
