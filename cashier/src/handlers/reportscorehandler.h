#ifndef REPORTSCOREHANDLER_H
#define REPORTSCOREHANDLER_H

#include "handlers/basecorehandler.h"
#include "utils/fixnumber.h"

#include <QString>
#include <QVariantMap>

class CashboxStatusWrapper;

// The requests of the shift, cash, report and archive dialogs: shift open and close, the
// report on the state of settlements, closing the storage, cash in and out, the X and storage
// reports, archive documents and the export of the offline notifications.
class ReportsCoreHandler : public BaseCoreHandler
{
    Q_OBJECT
public:
    static constexpr int CYCLE_CLOSE_TIMEOUT_MS = 60000;
    // The export's file name: local stamp, register serial.
    static const QString OFFLINE_FILE_PATTERN;
    static const QString OFFLINE_STAMP_FORMAT;

    explicit ReportsCoreHandler(QObject *parent);
    ~ReportsCoreHandler() override;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

    // "file://" and the program's offline-notification folder; nothing is written there.
    Q_INVOKABLE QString offlineReportsPath();

    // The export's name for the stamp's moment and the register serial.
    static QString offlineFileName(const QDateTime &stamp, const QString &serial);

signals:
    void cycleOpened();
    void cycleClosed();
    void calcReportReady();
    void fsClosed();
    void reportIsReady();
    void offlineReportsSaved();
    void xReportSuccess(const QString &html);
    void findDocSuccess(const QVariantMap &document);
    void ofdTicketSuccess(const QVariantMap &ticket);
    void tlvDocSuccess(const QVariantMap &document);
    void regDocFromFsSuccess(const QVariantMap &document);
    void regTlvDocFromFsSuccess(const QVariantMap &document);
    void documentCreated(const QVariantMap &document);
    void cashOpSuccess();

public slots:
    void introduction(const FixNumber &sum);
    void payout(const FixNumber &sum);
    void openCycle(const QVariantMap &map);
    void openCycleSilent(const QVariantMap &map);
    void closeCycle(const QVariantMap &map, bool brief);
    void closeCycleSilent(const QVariantMap &map, bool brief);
    void calcReport(const QVariantMap &map, bool brief, bool silent = false);
    void closeFs(const QVariantMap &map);
    void findDoc(qint32 fd, bool silent = false);
    void ofdTicket(qint32 fd, bool silent = false);
    void tlvDoc(qint32 fd, bool silent = false);
    void regDocFromFs(qint32 num, bool silent = false);
    void regTlvDocFromFs(qint32 num, bool silent = false);
    void offlineReports();
    void xReport(bool brief = true);
    void fsReport(bool brief = true);

private:
    // showBusy(true) unless asked otherwise, then the request with its options.
    void request(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                 const std::function<void(CoreTransaction &)> &options, bool busy = true);
    // The same for a fiscal document, under the id it keeps until its outcome is known.
    void document(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                  const std::function<void(CoreTransaction &)> &options, bool busy = true);
    void cashOperation(CoreApiConst::RemoteCommand operation, const FixNumber &sum);
    void archiveRequest(CoreApiConst::RemoteCommand operation, const QString &key, qint32 number,
                        bool silent);
    void report(CoreApiConst::RemoteCommand operation, bool brief);

    CashboxStatusWrapper *status_ = nullptr;
};

#endif // REPORTSCOREHANDLER_H
