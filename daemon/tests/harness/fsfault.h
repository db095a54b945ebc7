#ifndef FSFAULT_H
#define FSFAULT_H

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>

// The switch of the preloaded file-system library (harness/fsfaultshim.cpp) of a daemon that
// was started with daemonEnvironment(): a full disk or a read-only mount below some folders,
// switched on and off while the daemon runs. A test that uses it links nothing more; it needs
// FSFAULT_SHIM_PATH (tolva_use_fs_fault in tests.cmake).
class FsFault
{
public:
    explicit FsFault(const QString &controlPath)
        : controlPath_(controlPath)
    {}
    ~FsFault() { clear(); }
    FsFault(const FsFault &) = delete;
    FsFault &operator=(const FsFault &) = delete;

    // The daemon's variables (DaemonFixture::Options::daemonEnvironment).
    QStringList daemonEnvironment() const
    {
        return {QStringLiteral("LD_PRELOAD=") + QStringLiteral(FSFAULT_SHIM_PATH),
                QStringLiteral("FSFAULT_CONTROL=") + controlPath_};
    }

    // Writes of more than 0 bytes below the folders fail with ENOSPC.
    bool noSpace(const QStringList &folders) { return write(QStringLiteral("nospace"), folders); }
    // Opening for writing, making, renaming and removing below the folders fail with EROFS.
    bool readOnly(const QStringList &folders) { return write(QStringLiteral("readonly"), folders); }
    // Space and rights are back.
    bool clear() { return !QFile::exists(controlPath_) || QFile::remove(controlPath_); }

private:
    bool write(const QString &mode, const QStringList &folders)
    {
        // Whole at once: the library reads the file at every call.
        QSaveFile file(controlPath_);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QString text = mode;
        for (const QString &folder : folders) {
            // The library compares the paths the kernel gives for open files.
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            text +=
                QLatin1Char('\n')
                + (canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical);
        }
        file.write(text.toUtf8() + '\n');
        return file.commit();
    }

    QString controlPath_;
};

#endif // FSFAULT_H
