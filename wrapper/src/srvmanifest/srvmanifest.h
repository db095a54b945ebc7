#ifndef SRVMANIFEST_H
#define SRVMANIFEST_H

#include "srvmanifest/exeinstance.h"

#include <QList>
#include <QString>

// The wrapper's program manifest: a JSON file naming the programs it supervises. Every
// construction writes the built-in default over the file and then reads it, so the default is
// what is read.
class SrvManifest
{
public:
    SrvManifest(const QString &defaultManifest, const QString &manifestPath,
                const QString &defaultWorkDir, const QString &preparedDir);
    SrvManifest(const SrvManifest &other) = default;
    SrvManifest(SrvManifest &&other) noexcept;
    SrvManifest &operator=(const SrvManifest &other) = default;
    SrvManifest &operator=(SrvManifest &&other) noexcept;
    ~SrvManifest();
    void swap(SrvManifest &other) noexcept;

    bool operator==(const SrvManifest &other) const;
    bool operator!=(const SrvManifest &other) const { return !(*this == other); }

    QString defaultExePath() const;
    // The valid entries, in file order.
    QList<ExeInstance> services() const;
    QString defaultManifest() const;
    QString manifestPath() const;
    QString defaultWorkDir() const;

    // Makes preparedDir, then replaces the manifest file with a copy of the default (0600).
    void restoreDefault();
    // Reads the manifest file; a file that cannot be read or parsed logs a critical line and
    // gives no entries.
    void parseManifest();

private:
    QString defaultExePath_;
    QList<ExeInstance> services_;
    QString defaultManifest_;
    QString manifestPath_;
    QString defaultWorkDir_;
    QString preparedDir_;
};

#endif // SRVMANIFEST_H
