/*
 * Runs the register's service operations and builds the texts shown around them: the header, the
 * network line and the self-test page. Each operation slot gives startTask a function that calls
 * the service on a pool thread; the pair it returns comes back to processResult, which picks the
 * signal to emit by the transaction's operation. What processResult has no case for, such as a
 * status request, goes on to the base class. The texts are read from the status shared through
 * CashboxStatusWrapper's static getter, while the status_ object serves to hear of a change and
 * renew the header.
 */
#include "handlers/approothandler.h"

#include "handlers/uicashboxserviceapi.h"
#include "utils/appdirectories.h"
#include "utils/hostinterfaces.h"
#include "utils/logsafe.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QStorageInfo>

namespace {

const QString LINE_BREAK = QStringLiteral("\n");
const QString SDCARD_PATH = QStringLiteral("/storage/sdcard1/");

} // namespace

AppRootHandler::AppRootHandler(QObject *parent)
    : BaseCoreHandler(parent),
      status_(new CashboxStatusWrapper(this))
{
    // Status loads run on pool threads. An automatic connection queues the call when the signal
    // comes from a thread other than the handler's, so the slot and the signal it emits stay in
    // the handler's own thread.
    connect(status_, &CashboxStatusWrapper::statusChanged, this, &AppRootHandler::onStatusChanged,
            Qt::AutoConnection);
}

AppRootHandler::~AppRootHandler() = default;

QString AppRootHandler::dsn() const
{
    return status_ ? CashboxStatusWrapper::status().dev().dsn() : QString();
}

bool AppRootHandler::loginned() const
{
    return session() ? SessionWrapper::cashier().isValid() : false;
}

QString AppRootHandler::appHeader() const
{
    if (!status_)
        return QString();
    const ModelData model = CashboxStatusWrapper::status().modelData();
    QString header = model.modelName();
    // The serial is added for a valid model only, otherwise the header is the bare name. A name
    // "X" with the serial "0012" gives "X 0012".
    if (model.isValid())
        header += QStringLiteral(" ") + model.serial();
    return header;
}

void AppRootHandler::onStatusChanged()
{
    emit appHeaderChanged(appHeader());
}

QString AppRootHandler::firmwareTestText() const
{
    return firmwareTestText_;
}

QString AppRootHandler::sdcardPath() const
{
    // The scheme's two slashes and the constant's own first one make three in a row. The loop then
    // cuts the trailing slash, so the result ends in "sdcard1".
    QString path = QStringLiteral("file://") + SDCARD_PATH;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

void AppRootHandler::reloadStatus()
{
    emit showBusy(true);
    startTask([this]() {
        // No credentials: the status is open before anyone has logged in.
        CoreTransaction transaction;
        // Set by hand although this transaction is never executed: processResult and the base
        // class decide by the operation what to do with the answer.
        transaction.setOperation(CoreApiConst::OpGetStatus);
        const CoreApiResult result = service()->loadCashboxStatus(false);
        return TaskResult(transaction, result);
    });
}

void AppRootHandler::selfTest()
{
    emit showBusy(true);
    startTask([this]() {
        return sessionRequest(CoreApiConst::OpSelfTest, QVariantMap(), {}, LogParts::ResultOnly);
    });
}

void AppRootHandler::printNotPrinted()
{
    emit showBusy(true);
    startTask([this]() {
        return sessionRequest(CoreApiConst::OpPrintNotPrinted, QVariantMap(), {}, LogParts::None);
    });
}

void AppRootHandler::fsClean()
{
    emit showBusy(true);
    startTask([this]() {
        return sessionRequest(CoreApiConst::OpCleanFs, QVariantMap(), {}, LogParts::None);
    });
}

void AppRootHandler::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    emit showBusy(false);
    switch (transaction.operation()) {
    case CoreApiConst::OpSelfTest:
        if (result.isOk())
            emit successTest();
        else
            emit error(tr("Ошибка тестирования: ") + result.descr());
        return;
    case CoreApiConst::OpPrintNotPrinted:
    case CoreApiConst::OpCleanFs:
        // Both requests run with LogParts::None, so sessionRequest writes nothing about them and
        // this line stands in for its result log.
        qWarning().noquote() << boolText(result.isOk()) << logInput(result.descr());
        if (!result.isOk())
            emit error(result.descr());
        else if (transaction.operation() == CoreApiConst::OpPrintNotPrinted)
            emit successNotPrinted();
        else
            emit successClean();
        return;
    default:
        // The status answer arrives here, as do counters requested through the base class. The
        // base reports a failure and clears the busy state a second time.
        BaseCoreHandler::processResult(transaction, result);
    }
}

QString AppRootHandler::interfaceTypeText(QNetworkInterface::InterfaceType type)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a type added to Qt later.
    switch (type) {
    case QNetworkInterface::Virtual:
        return QStringLiteral("виртуальный");
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Slip:
        return QStringLiteral("SLIP");
    case QNetworkInterface::CanBus:
        return QStringLiteral("CanBas");
    case QNetworkInterface::Ppp:
        return QStringLiteral("PPP");
    case QNetworkInterface::Fddi:
        return QStringLiteral("FDDI");
    case QNetworkInterface::Wifi:
        return QStringLiteral("WIFI");
    case QNetworkInterface::Phonet:
        return QStringLiteral("Модем");
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN:
        return QStringLiteral("WPAN");
    case QNetworkInterface::Ieee80216:
        return QStringLiteral("WiMAX");
    case QNetworkInterface::Ieee1394:
        return QStringLiteral("FireWire");
    // Both types leave the switch for the empty string, which networkText takes as a type without
    // a name: it drops the suffix and logs the interface.
    case QNetworkInterface::Unknown:
    case QNetworkInterface::Loopback:
        break;
    }
    return QString();
}

QString AppRootHandler::networkText()
{
    QString text = tr("Нет связи с Интернет");
    // Each interface that passes the filter replaces the text of the one before, so the last one
    // stands. An Ethernet interface named eth0 gives the label, a tab and "eth0 (ethernet)". With
    // no interface left after the filter the first text is returned.
    for (const HostInterface &iface : HostInterfaces::all()) {
        if (!iface.flags.testFlag(QNetworkInterface::IsUp)
            || iface.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString typeText = interfaceTypeText(iface.type);
        if (typeText.isEmpty())
            qWarning().noquote() << iface.type << iface.flags << iface.name << iface.hardwareAddress
                                 << iface.humanReadableName;
        // The suffix brings its own leading space and brackets, so leaving it out leaves no trace.
        // It goes into one arg call with the name: a "%2" inside a name is then kept as it is,
        // where two chained calls would replace it.
        const QString suffix =
            typeText.isEmpty() ? QString() : QStringLiteral(" (") + typeText + QStringLiteral(")");
        // The name comes from the system: shown as text, not markup.
        text = tr("Интернет:")
               + QStringLiteral("\t%1%2").arg(iface.humanReadableName.toHtmlEscaped(), suffix);
    }
    return text;
}

QString AppRootHandler::testText() const
{
    // Taken once for the whole page. A request on a pool thread may reload the shared status
    // meanwhile, and separate reads could then mix two states.
    const CashboxStatus status = CashboxStatusWrapper::status();
    QStringList lines{
        QStringLiteral("<html><head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
        QStringLiteral("</head><body>"),
    };
    lines << status.modelData().toHtml(false).split(LINE_BREAK);
    lines << QStringLiteral("<h3 align=\"center\">%1</h3>").arg(tr("ТЕСТИРОВАНИЕ ПО"));
    // A register not yet fiscalized has its registration section left out.
    if (status.isFiscalized())
        lines << status.regData().toHtml().split(LINE_BREAK);
    lines << status.fs().toHtml();
    // The address text comes from the daemon, or any host that answered the discovery.
    lines << QStringLiteral("<div>IP: %1</div>").arg(status.dev().ipAddress().toHtmlEscaped());
    lines << QStringLiteral("<div align=\"center\">%1</div>").arg(networkText());
    // The figures are those of the volume that holds the working directory, written in plain
    // bytes.
    const QStorageInfo storage(AppDirectories().workDir());
    lines << QStringLiteral("<div align=\"center\"> %1 %2/%3 %4</div>")
                 .arg(tr("Доступно"), QString::number(storage.bytesFree()),
                      QString::number(storage.bytesTotal()), tr("байт"));
    lines << QStringLiteral("<h3 align=\"center\">%1</h3>").arg(tr("УСПЕШНО!"));
    lines << QStringLiteral("</body></html>");
    return lines.join(LINE_BREAK);
}
