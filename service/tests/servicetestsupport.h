#ifndef SERVICETESTSUPPORT_H
#define SERVICETESTSUPPORT_H

#include "registeremulator.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Helpers of the service tool's widget tests: they run offscreen and answer the tool's message
// boxes and file dialogs themselves.
namespace servicetest {

template<typename T>
T *child(QWidget *root, const char *name)
{
    T *w = root->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// The data of every request frame of the command that the emulator has received, in order.
inline QList<QByteArray> requests(const RegisterEmulator &emu, quint16 code)
{
    QList<QByteArray> out;
    for (const RegisterEmulator::JournalEntry &e : emu.journal()) {
        if (e.direction == QLatin1String("in") && e.kind == QLatin1String("frame")
            && e.code == code)
            out << e.data;
    }
    return out;
}

// The next request of the command gets this result and data.
inline void script(RegisterEmulator &emu, quint16 code, quint16 result,
                   const QByteArray &data = QByteArray())
{
    RegisterEmulator::Scripted reply;
    reply.result = result;
    reply.data = data;
    emu.setScripted(code, reply);
}

// The grab goes to the working folder: the test's build folder under CTest.
inline bool saveGrab(QWidget *widget, const QString &name)
{
    return widget->grab().save(QDir::current().filePath(name));
}

// Looks at the top-level widgets every 20 ms and hands each visible one of type T to answer.
template<typename T>
class TopLevelAnswer : public QObject
{
public:
    template<typename F>
    explicit TopLevelAnswer(F answer)
    {
        connect(&timer_, &QTimer::timeout, this, [this, answer] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *t = qobject_cast<T *>(w);
                if (t && t->isVisible())
                    answer(t);
            }
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

// Closes every message box that opens and keeps "title / text" of each, in order.
class BoxCatcher : public TopLevelAnswer<QMessageBox>
{
public:
    BoxCatcher()
        : TopLevelAnswer<QMessageBox>([this](QMessageBox *box) {
              boxes << box->windowTitle() + QStringLiteral(" / ") + box->text();
              icons << box->icon();
              box->button(QMessageBox::Ok)->click();
          })
    {}
    QStringList boxes;
    QList<QMessageBox::Icon> icons;
};

// Answers every file dialog that opens: the whole path typed into its file name field, or
// the dialog cancelled when the path is empty. A dialog whose folder is still loading may not
// take the file at once: it is tried again at the next look.
class FileDialogAnswer : public TopLevelAnswer<QFileDialog>
{
public:
    explicit FileDialogAnswer(const QString &path)
        : TopLevelAnswer<QFileDialog>([this, path](QFileDialog *dialog) {
              caption = dialog->windowTitle();
              filters = dialog->nameFilters();
              folder = dialog->directory().absolutePath();
              if (path.isEmpty()) {
                  dialog->reject();
                  return;
              }
              if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                  name->setText(path);
              else
                  dialog->selectFile(path);
              QMetaObject::invokeMethod(dialog, "accept");
          })
    {}
    QString caption;
    QStringList filters;
    QString folder;
};

} // namespace servicetest

#endif // SERVICETESTSUPPORT_H
