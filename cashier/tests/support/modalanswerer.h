#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include "support/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers the modal windows a widget test meets: message boxes and dialogs run with exec(),
// which block the test until someone closes them. Header-only, included as
// "support/modalanswerer.h".
namespace ledgerlytest {

// What a message box showed.
struct BoxRecord
{
    QString title;
    QString text;
    QStringList buttons;
};

// Watches the top modal window (and any visible message box) from a timer of the GUI thread.
// Every message box seen is recorded once. Queued steps run in order on the top modal window,
// each once the window on top is another than the one the step before ran on (that step
// closed its window or opened a new one): a dialog, the box it opens, the dialog again. A
// step that leaves its window open and opens nothing does all its work at once. E.g.
//     ledgerlytest::ModalAnswerer answer;
//     answer.press(QMessageBox::Ok);
//     dialog.exec();
//     QCOMPARE(answer.boxes().value(0).text, ...);
//
// A step names the kind of window it is for: runOn<SearchCashboxDialog>(...) runs only on a
// window of exactly that class, press() on one with that button, pressText() on one with a
// button of that text. A window of another kind fails the step at the line that queued it,
// with a message that names the window met (its class, title and a box's text); the window is
// closed. Once a step failed, so or by a check of its own, the steps left are dropped and
// every modal window of that test function is closed, so that the failure is reported at once
// and the test program goes on with its next function.
class ModalAnswerer
{
public:
    using Step = std::function<void(QWidget *)>;
    static constexpr int POLL_MS = 20;

    ModalAnswerer()
    {
        timer_.setInterval(POLL_MS);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ModalAnswerer(const ModalAnswerer &) = delete;
    ModalAnswerer &operator=(const ModalAnswerer &) = delete;

    // Presses the box's standard button (a message box), or the dialog's button box button.
    void press(QMessageBox::StandardButton button, const char *file = __builtin_FILE(),
               int line = __builtin_LINE())
    {
        const std::shared_ptr<State> state = state_;
        queue(
            QStringLiteral("a window with the button %1").arg(buttonName(button)),
            [](QWidget *) { return true; },
            [state, button, file, line](QWidget *w) {
                if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    if (QAbstractButton *b = box->button(button)) {
                        b->click();
                        return;
                    }
                }
                const auto wanted = QDialogButtonBox::StandardButton(int(button));
                for (QDialogButtonBox *buttons : w->findChildren<QDialogButtonBox *>()) {
                    if (QPushButton *b = buttons->button(wanted); b && b->isVisible()) {
                        b->click();
                        return;
                    }
                }
                fail(
                    state, w,
                    QStringLiteral("no button %1 in %2").arg(buttonName(button), describeWindow(w)),
                    file, line);
            },
            file, line);
    }

    // Clicks the visible button whose text (without "&") is the given one.
    void pressText(const QString &text, const char *file = __builtin_FILE(),
                   int line = __builtin_LINE())
    {
        const std::shared_ptr<State> state = state_;
        queue(
            QStringLiteral("a window with the button \"%1\"").arg(text),
            [](QWidget *) { return true; },
            [state, text, file, line](QWidget *w) {
                for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
                    if (b->isVisible() && QString(b->text()).remove(QLatin1Char('&')) == text) {
                        b->click();
                        return;
                    }
                }
                fail(state, w,
                     QStringLiteral("no button \"%1\" in %2").arg(text, describeWindow(w)), file,
                     line);
            },
            file, line);
    }

    // Closes the window as Esc would (reject()), whatever it is.
    void reject(const char *file = __builtin_FILE(), int line = __builtin_LINE())
    {
        queue(
            QStringLiteral("any window"), [](QWidget *) { return true; },
            [](QWidget *w) { closeWindow(w); }, file, line);
    }

    // A step of the test's own on the next modal window, whatever it is.
    void run(const Step &step, const char *file = __builtin_FILE(), int line = __builtin_LINE())
    {
        queue(
            QStringLiteral("any window"), [](QWidget *) { return true; }, step, file, line);
    }

    // A step of the test's own on the next modal window, which is of the class W exactly (a
    // message box is no QDialog here, nor a LoginDialog a QDialog).
    template<typename W>
    void runOn(const std::function<void(W *)> &step, const char *file = __builtin_FILE(),
               int line = __builtin_LINE())
    {
        queue(
            QString::fromLatin1(W::staticMetaObject.className()),
            [](QWidget *w) { return w->metaObject() == &W::staticMetaObject; },
            [step](QWidget *w) { step(static_cast<W *>(w)); }, file, line);
    }

    int pending() const { return state_->steps.size(); }

    // Waits until every queued step ran; false at the deadline or once a step failed.
    bool waitDone(int ms = 15000)
    {
        const QDeadlineTimer deadline(ms);
        while (!state_->steps.isEmpty() && !failed() && !deadline.hasExpired())
            QTest::qWait(POLL_MS);
        return state_->steps.isEmpty() && !failed();
    }

    QList<BoxRecord> boxes() const { return boxes_; }
    void clearBoxes() { boxes_.clear(); }

    // The windows the answerer ran a step on, in order (null once deleted).
    QList<QPointer<QWidget>> answered() const { return answered_; }

    // What the failed steps reported (a window of another kind, a button not there), in order.
    QStringList failures() const { return state_->failures; }
    // A step failed in the running test function.
    bool failed() const
    {
        return !state_->failedIn.isEmpty() && state_->failedIn == QTest::currentTestFunction();
    }

private:
    struct Queued
    {
        QString kind;
        std::function<bool(QWidget *)> fits;
        Step step;
        const char *file = nullptr;
        int line = 0;
    };

    // Shared with the steps queued to run from the event loop.
    struct State
    {
        QList<Queued> steps;
        QStringList failures;
        // The test function in which a step failed.
        QByteArray failedIn;
    };

    static QString buttonName(QMessageBox::StandardButton button)
    {
        const QMetaObject &meta = QMessageBox::staticMetaObject;
        const QMetaEnum names = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
        const char *name = names.valueToKey(int(button));
        return name ? QString::fromLatin1(name) : QString::number(int(button));
    }

    static void closeWindow(QWidget *w)
    {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
    }

    // Fails the running test function at the line that queued the step, closes the window
    // and drops the steps left.
    static void fail(const std::shared_ptr<State> &state, QWidget *w, const QString &message,
                     const char *file, int line)
    {
        state->failures << message;
        state->failedIn = QTest::currentTestFunction();
        state->steps.clear();
        QTest::qFail(qPrintable(message), file, line);
        if (w)
            closeWindow(w);
    }

    void queue(const QString &kind, const std::function<bool(QWidget *)> &fits, const Step &step,
               const char *file, int line)
    {
        state_->steps.append(Queued{kind, fits, step, file, line});
    }

    static bool contains(const QList<QPointer<QWidget>> &list, QWidget *w)
    {
        for (const QPointer<QWidget> &p : list) {
            if (p == w)
                return true;
        }
        return false;
    }

    void record(QMessageBox *box)
    {
        if (contains(recorded_, box))
            return;
        recorded_.append(box);
        BoxRecord r;
        r.title = box->windowTitle();
        r.text = box->text();
        for (QAbstractButton *b : box->buttons())
            r.buttons << QString(b->text()).remove(QLatin1Char('&'));
        boxes_.append(r);
    }

    void poll()
    {
        // Boxes opened with show() or under a dialog that is not modal count as well.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                record(box);
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            record(box);
        if (failed()) {
            closeWindow(modal);
            return;
        }
        // After a step the next one waits for another window on top: the step closed its
        // window (the one below is on top again) or opened a new one.
        if (state_->steps.isEmpty() || (last_ && last_ == modal))
            return;
        last_ = modal;
        answered_.append(modal);
        const Queued next = state_->steps.takeFirst();
        // Run from the event loop, not from inside the timer's slot: a step may open a nested
        // event loop (a click that runs exec()), in which this timer goes on answering.
        QPointer<QWidget> guard(modal);
        const std::shared_ptr<State> state = state_;
        QTimer::singleShot(0, modal, [next, guard, state] {
            if (!guard)
                return;
            if (!next.fits(guard)) {
                fail(state, guard,
                     QStringLiteral("the step expects %1; met %2")
                         .arg(next.kind, describeWindow(guard)),
                     next.file, next.line);
                return;
            }
            next.step(guard);
            // A step that failed returns with its window open, and the exec() under it would
            // hold the test until its time-out: the steps left are dropped and every modal
            // window of this test function is closed from now on.
            if (QTest::currentTestFailed() && state->failedIn.isEmpty()) {
                state->failedIn = QTest::currentTestFunction();
                state->steps.clear();
            }
        });
    }

    QTimer timer_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QList<BoxRecord> boxes_;
    QList<QPointer<QWidget>> recorded_;
    QList<QPointer<QWidget>> answered_;
    QPointer<QWidget> last_;
};

} // namespace ledgerlytest

#endif // MODALANSWERER_H
