/*
 * Keeps one register status for the process behind a mutex and tells the wrapper objects when it
 * is replaced. setStatus swaps the stored copy under the lock, releases it and fires the signals
 * on a hidden notifier, to which each public wrapper has connected itself signal by signal when
 * built. The property readers take a fresh copy through status() on each call and derive their
 * answer from it. followDocument edits such a copy and stores it back through setStatus, so its
 * change is announced the same way.
 */
#include "wrappers/cashboxstatuswrapper.h"

#include "data/fdfconstants.h"
#include "docs/basedoc.h"

#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace {

// Function-local statics are built on first use, so the mutex, the status and the notifier
// reference are ready even for a caller that runs during static initialization.
QMutex &statusMutex()
{
    static QMutex mutex;
    return mutex;
}

CashboxStatus &sharedStatus()
{
    static CashboxStatus status;
    return status;
}

QPointer<CashboxStatusWrapper> &statusNotifier()
{
    static QPointer<CashboxStatusWrapper> notifier;
    return notifier;
}

constexpr qint64 MINUTES_PER_HOUR = 60;
constexpr qint64 HALF_HOUR_MINUTES = 30;

} // namespace

CashboxStatusWrapper::CashboxStatusWrapper(QObject *parent)
    : QObject(parent)
{
    // Held because notifierLocked may create the notifier, and two threads building wrappers at
    // once must end up with the same one.
    QMutexLocker locker(&statusMutex());
    CashboxStatusWrapper *notifier = notifierLocked();
    const QMetaObject &meta = staticMetaObject;
    // Starting at methodOffset leaves out the signals inherited from QObject, such as destroyed; a
    // signal added to this class is relayed without further code.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(notifier, method, this, method, Qt::AutoConnection);
    }
}

// Builds the notifier without relays: the public constructor would try to lock the mutex that
// notifierLocked's caller already holds.
CashboxStatusWrapper::CashboxStatusWrapper(NotifierTag)
    : QObject(nullptr)
{}

CashboxStatusWrapper::~CashboxStatusWrapper() = default;

CashboxStatusWrapper *CashboxStatusWrapper::notifierLocked()
{
    if (statusNotifier().isNull())
        statusNotifier() = new CashboxStatusWrapper(NotifierTag());
    return statusNotifier().data();
}

CashboxStatusWrapper *CashboxStatusWrapper::currentNotifier()
{
    QMutexLocker locker(&statusMutex());
    return statusNotifier().data();
}

void CashboxStatusWrapper::followDocument(const QVariantMap &document)
{
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(document);
    if (!doc)
        return;
    bool open = true;
    switch (doc->type()) {
    case fdf::DocCycleOpen:
    case fdf::DocReceipt:
    case fdf::DocFosa:
    case fdf::DocCorrection:
    case fdf::DocCorrectionFosa:
        break;
    case fdf::DocCycleClose:
        open = false;
        break;
    default:
        return;
    }
    CashboxStatus status = CashboxStatusWrapper::status();
    FsFullStatus fs = status.fs();
    if (!fs.hasStatus())
        return;
    FsStatus state = fs.status();
    state.setCycleIsOpen(open);
    fs.setStatus(state);
    CycleStatus cycle = fs.cycle();
    cycle.setOpened(open);
    // A document of another class gives no shift number here, so the number already held stays.
    if (const auto *work = qobject_cast<const BaseWorkDoc *>(doc.data()))
        cycle.setCycle(work->cycle());
    fs.setCycle(cycle);
    // A receipt or a correction moves neither time; just the shift's own open and close documents
    // do.
    if (doc->type() == fdf::DocCycleOpen)
        fs.setCycleOpenDt(doc->dt());
    else if (doc->type() == fdf::DocCycleClose)
        fs.setCycleCloseDt(doc->dt());
    // The parts edited above are local copies, so each is put back into its owner, the inner ones
    // first; without this step the status stored below would carry none of the edits.
    status.setFs(fs);
    setStatus(status);
}

CashboxStatus CashboxStatusWrapper::status()
{
    QMutexLocker locker(&statusMutex());
    return sharedStatus();
}

void CashboxStatusWrapper::setStatus(const CashboxStatus &status)
{
    QMutexLocker locker(&statusMutex());
    notifierLocked();
    const CashboxStatus previous = sharedStatus();
    sharedStatus() = status;
    // A receiver living in this thread runs directly and reads status(), which locks the same
    // non-recursive mutex; emitting with it held would deadlock.
    locker.unlock();

    using Signal = void (CashboxStatusWrapper::*)();
    using BoolSignal = bool (CashboxStatusWrapper::*)();
    const auto fire = [](Signal signal) {
        if (CashboxStatusWrapper *n = currentNotifier())
            (n->*signal)();
    };
    const auto fireBool = [](BoolSignal signal) {
        if (CashboxStatusWrapper *n = currentNotifier())
            (n->*signal)();
    };
    fire(&CashboxStatusWrapper::statusInfoChanged);
    fire(&CashboxStatusWrapper::statusChanged);
    fire(&CashboxStatusWrapper::hasSerialChanged);
    fireBool(&CashboxStatusWrapper::fiscalizedChanged);
    fire(&CashboxStatusWrapper::isDebugChanged);
    fireBool(&CashboxStatusWrapper::inAutoModeChanged);
    fireBool(&CashboxStatusWrapper::inOfflineModeChanged);
    fire(&CashboxStatusWrapper::cycleIsOpenChanged);
    fire(&CashboxStatusWrapper::cycleIsOverChanged);
    fire(&CashboxStatusWrapper::archiveIsClosedChanged);
    fire(&CashboxStatusWrapper::serialChanged);
    fire(&CashboxStatusWrapper::cycleOpenedHoursChanged);
    fire(&CashboxStatusWrapper::cycleNumberChanged);
    fireBool(&CashboxStatusWrapper::hasNotPrintedChanged);
    fire(&CashboxStatusWrapper::placeChanged);
    fire(&CashboxStatusWrapper::ipAddressChanged);
    fire(&CashboxStatusWrapper::orgNameChanged);
    fire(&CashboxStatusWrapper::orgAddressChanged);
    if (previous.modelData() != status.modelData())
        fire(&CashboxStatusWrapper::hasSerialChanged);
}

QString CashboxStatusWrapper::statusInfo() const
{
    return status().toHtml();
}

bool CashboxStatusWrapper::hasSerial() const
{
    const ModelData model = status().modelData();
    // A blank serial counts as none, and a serial alone is not enough: the model data must be
    // valid too.
    return !model.serial().trimmed().isEmpty() && model.isValid();
}

bool CashboxStatusWrapper::fiscalized() const
{
    return status().isFiscalized();
}

bool CashboxStatusWrapper::cycleIsOpen() const
{
    return status().cycleIsOpen();
}

bool CashboxStatusWrapper::cycleIsOver() const
{
    return status().cycleIsOver();
}

bool CashboxStatusWrapper::archiveIsClosed() const
{
    return status().fs().archiveIsClosed();
}

bool CashboxStatusWrapper::isDebug() const
{
    return !status().fs().isRelease();
}

bool CashboxStatusWrapper::inAutoMode() const
{
    const CashboxStatus s = status();
    // The registration's mode counts only on a fiscalized register; one copy serves both tests, so
    // they cannot mix two statuses.
    return s.isFiscalized() && s.regData().getAutoMode();
}

bool CashboxStatusWrapper::inOfflineMode() const
{
    const CashboxStatus s = status();
    return s.isFiscalized() && s.regData().getOfflineMode();
}

bool CashboxStatusWrapper::hasNotPrinted() const
{
    return status().hasNotPrinted();
}

QString CashboxStatusWrapper::serial() const
{
    return status().modelData().serial();
}

QString CashboxStatusWrapper::orgName() const
{
    return status().regData().ownerName();
}

QString CashboxStatusWrapper::orgAddress() const
{
    return status().regData().address();
}

QString CashboxStatusWrapper::place() const
{
    return status().regData().place();
}

QString CashboxStatusWrapper::openedText(const QDateTime &openDt, const QDateTime &now)
{
    // Whole minutes, truncated toward zero; an open time in the future stays negative.
    const qint64 minutes = openDt.secsTo(now) / 60;
    // A negative count takes this branch too, so the rounding below works on 60 minutes and more.
    if (minutes < MINUTES_PER_HOUR)
        return tr("%1 м").arg(minutes);
    // 5340 seconds give 89 minutes and "1 ч"; 5400 give 90, whose remainder of 30 rounds up to "2
    // ч".
    const qint64 hours =
        minutes / MINUTES_PER_HOUR + (minutes % MINUTES_PER_HOUR >= HALF_HOUR_MINUTES ? 1 : 0);
    return tr("%1 ч").arg(hours);
}

QString CashboxStatusWrapper::cycleOpenedHours() const
{
    const CashboxStatus s = status();
    // A shift whose open time the register did not give has no duration to show.
    if (!s.cycleIsOpen() || !s.fs().cycleOpenDt().isValid())
        return QString();
    return openedText(s.fs().cycleOpenDt(), QDateTime::currentDateTime());
}

QString CashboxStatusWrapper::cycleNumber() const
{
    // One copy, so the number returned belongs to the shift just tested as open.
    const CashboxStatus s = status();
    if (!s.cycleIsOpen())
        return QString();
    return QString::number(s.fs().cycle().cycle());
}

int CashboxStatusWrapper::lastDocNumber() const
{
    return int(status().fs().status().lastFd());
}

int CashboxStatusWrapper::regsCount() const
{
    return int(status().fs().lifeTime().regsCount());
}

QString CashboxStatusWrapper::ipAddress() const
{
    return status().dev().ipAddresses().join(QLatin1Char(' '));
}

QString CashboxStatusWrapper::dsn() const
{
    return status().dev().dsn().trimmed();
}
