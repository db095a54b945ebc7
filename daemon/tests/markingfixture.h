#ifndef MARKINGFIXTURE_H
#define MARKINGFIXTURE_H

#include "data/ofdsettings.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"
#include "tests/frfixture.h"
#include "tests/sqltestsupport.h"
#include "utils/appdirectories.h"
#include "utils/watcherdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A registered emulated register behind a real pseudo-terminal, the register thread's data
// wrapper on its link, a fresh print-watcher database "w_4.db" and OFD settings whose endpoints
// the test points at its fake servers on 127.0.0.1: what the label checker and the keys
// updater find on the register thread. Start it in init(), stop it in cleanup().
class MarkingFixture
{
public:
    static constexpr quint8 MODE_OFFLINE = 0x02;
    static constexpr int MODEL_SERIAL_OFFSET = 6;
    static constexpr int MODEL_SERIAL_SIZE = 20;

    // Empty on success, else what failed. mode is the registration's work mode byte.
    QString start(quint8 mode = 0)
    {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            return QStringLiteral("no XDG_DATA_HOME");
        QDir(dataHome + QStringLiteral("/kelvo")).removeRecursively();
        AppDirectories dirs;
        if (!WhatcherDbDbInitializer::initializeDatabase())
            return QStringLiteral("no w_4.db");
        resetCache();
        const QString error = fx_.start(dir_.path());
        if (!error.isEmpty())
            return error;
        // The model data carry the serial the storage is registered with (20 bytes after the
        // model numbers), so that the register counts as fiscalised.
        EmuDevice device = fx_.emu->device();
        device.model.replace(MODEL_SERIAL_OFFSET, MODEL_SERIAL_SIZE,
                             testsupport::sampleRegistration().serial().toLatin1().leftJustified(
                                 MODEL_SERIAL_SIZE, '\0', true));
        fx_.emu->setDevice(device);
        const QDateTime now = QDateTime::currentDateTime();
        if (fx_.registerStorage(now, 0, mode) != fs::REP_OK)
            return QStringLiteral("registration failed");
        data_ = std::make_unique<ProcessingDataWrapper>(fx_.fr.get());
        setOfd(QVariantMap());
        setCycle(5, true);
        fx_.emu->clearJournal();
        return QString();
    }

    void stop()
    {
        data_.reset();
        fx_.stop();
        resetCache();
    }

    RegisterEmulator &emu() { return *fx_.emu; }
    FsWrapper *fr() { return fx_.fr.get(); }
    ProcessingDataWrapper *data() { return data_.get(); }

    // The OFD settings with the given entries over a valid operator endpoint.
    void setOfd(const QVariantMap &entries)
    {
        QVariantMap map = {{QStringLiteral("inn"), QStringLiteral("7704211201")},
                           {QStringLiteral("addr"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("port"), 1},
                           {QStringLiteral("interval"), 10000}};
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            map.insert(it.key(), it.value());
        InternalObjectSorage::setOfdSettings(OfdSettings(map));
    }

    // The shift of the storage, taken into the cached status as the register thread does.
    void setCycle(quint16 number, bool open)
    {
        EmuState state = fx_.emu->state();
        state.cycleOpen = open;
        state.storage.cycleNumber = number;
        fx_.emu->setState(state);
        data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    }

    template<typename Change>
    void storage(Change change)
    {
        EmuState state = fx_.emu->state();
        change(state.storage);
        fx_.emu->setState(state);
    }

    QString serial() const { return fx_.emu->state().serial; }

    QList<quint16> codes() const { return fx_.codes(); }
    QList<QByteArray> requests(quint16 code) const { return fx_.requests(code); }

    // The tag-2112 flags recorded for a shift; -1 when the shift has no row.
    static int flags2112(qint32 cycle)
    {
        const QList<QVariantList> rows = testsupport::RawDb(WhatcherDb::filePath())
                                             .rows(QStringLiteral("select flag2112 from "
                                                                  "labelsFlags where id = %1")
                                                       .arg(cycle));
        return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
    }

private:
    static void resetCache()
    {
        InternalObjectSorage::resetRegData();
        InternalObjectSorage::resetOfdSettings();
        InternalObjectSorage::resetModelData();
        InternalObjectSorage::resetDeviceStatus();
        InternalObjectSorage::setFsFullStatus(FsFullStatus());
    }

    QTemporaryDir dir_;
    FrFixture fx_;
    std::unique_ptr<ProcessingDataWrapper> data_;
};

#endif // MARKINGFIXTURE_H
