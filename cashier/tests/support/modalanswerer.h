#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>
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
    void press(QMessageBox::StandardButton button)
    {
        run([button](QWidget *w) {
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
        });
    }

    // Clicks the visible button whose text (without "&") is the given one.
    void pressText(const QString &text)
    {
        run([text](QWidget *w) {
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
                if (b->isVisible() && QString(b->text()).remove(QLatin1Char('&')) == text) {
                    b->click();
                    return;
                }
            }
        });
    }

    // Closes the window as Esc would (reject()).
    void reject()
    {
        run([](QWidget *w) {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
    }

    // A step of the test's own on the next modal window.
    void run(const Step &step) { steps_.append(step); }

    int pending() const { return steps_.size(); }

    // Waits until every queued step ran.
    bool waitDone(int ms = 15000)
    {
        const QDeadlineTimer deadline(ms);
        while (!steps_.isEmpty() && !deadline.hasExpired())
            QTest::qWait(POLL_MS);
        return steps_.isEmpty();
    }

    QList<BoxRecord> boxes() const { return boxes_; }
    void clearBoxes() { boxes_.clear(); }

    // The windows the answerer ran a step on, in order (null once deleted).
    QList<QPointer<QWidget>> answered() const { return answered_; }

private:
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
        if (!failedIn_->isEmpty() && *failedIn_ == QTest::currentTestFunction()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
            return;
        }
        // After a step the next one waits for another window on top: the step closed its
        // window (the one below is on top again) or opened a new one.
        if (steps_.isEmpty() || (last_ && last_ == modal))
            return;
        last_ = modal;
        answered_.append(modal);
        const Step step = steps_.takeFirst();
        // Run from the event loop, not from inside the timer's slot: a step may open a nested
        // event loop (a click that runs exec()), in which this timer goes on answering.
        QPointer<QWidget> guard(modal);
        const std::shared_ptr<QByteArray> failedIn = failedIn_;
        QTimer::singleShot(0, modal, [step, guard, failedIn] {
            if (guard)
                step(guard);
            // A step that failed returns with its window open, and the exec() under it would
            // hold the test until its time-out: from now on, within this test function, every
            // modal window is closed, so that the failure is reported at once.
            if (QTest::currentTestFailed())
                *failedIn = QTest::currentTestFunction();
        });
    }

    QTimer timer_;
    QList<Step> steps_;
    QList<BoxRecord> boxes_;
    QList<QPointer<QWidget>> recorded_;
    QList<QPointer<QWidget>> answered_;
    QPointer<QWidget> last_;
    // The test function in which a step failed (shared with the steps queued to run).
    std::shared_ptr<QByteArray> failedIn_ = std::make_shared<QByteArray>();
};

} // namespace ledgerlytest

#endif // MODALANSWERER_H
