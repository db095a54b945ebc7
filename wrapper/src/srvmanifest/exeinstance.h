#ifndef EXEINSTANCE_H
#define EXEINSTANCE_H

#include <QString>
#include <QStringList>

// One program that the wrapper starts: its executable's file name and folder, its working
// folder, a description and its arguments, and whether it is started again when it ends.
class ExeInstance
{
public:
    ExeInstance();
    ExeInstance(const ExeInstance &other) = default;
    ExeInstance(ExeInstance &&other) noexcept;
    ExeInstance &operator=(const ExeInstance &other) = default;
    ExeInstance &operator=(ExeInstance &&other) noexcept;
    ~ExeInstance();
    void swap(ExeInstance &other) noexcept;

    bool operator==(const ExeInstance &other) const;
    bool operator!=(const ExeInstance &other) const { return !(*this == other); }

    // The name as written in the manifest, with or without ".exe".
    QString name() const;
    void setName(const QString &name);
    // The folder of the executable: with "/" as separator, and in the platform's own form.
    QString exePath() const;
    QString nativeExePath() const;
    void setExePath(const QString &path);
    QString workDir() const;
    QString nativeWorkDir() const;
    void setWorkDir(const QString &path);
    QString description() const;
    void setDescription(const QString &description);
    QStringList params() const;
    void setParams(const QStringList &params);
    bool restartOnExit() const;
    void setRestartOnExit(bool restart);

    // The executable's file name: the name with ".exe" appended unless it ends with it (any
    // letter case, blanks around it aside), on Windows; the name unchanged elsewhere.
    QString exeFileName() const;
    // The rule itself, for either platform.
    static QString exeFileName(const QString &name, bool windows);
    // exePath and exeFileName joined: with "/", and in the platform's own form.
    QString fullPath() const;
    QString nativeFullPath() const;
    // A name and a folder, and the executable is a regular file that may be run.
    bool isValid() const;
    // Ends every running process of this user, the wrapper aside, whose executable is this
    // record's file (SIGKILL). Each process looked at logs one warning line with its
    // executable's file name and exeFileName; a refused kill is skipped.
    void killProcess() const;

private:
    QString name_;
    QString exePath_;
    QString workDir_;
    QString description_;
    QStringList params_;
    bool restartOnExit_ = true;
};

#endif // EXEINSTANCE_H
