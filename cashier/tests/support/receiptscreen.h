#ifndef RECEIPTSCREEN_H
#define RECEIPTSCREEN_H

#include "handlers/receipthandler.h"
#include "models/receiptmodel.h"
#include "support/modalanswerer.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "widgets/receiptwidget.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>

// The receipt screen as the window tests drive it. Header-only, included as
// "support/receiptscreen.h".
namespace ledgerlytest {

// One receipt screen shown, with the handles the checks need: the model, the handler, the
// documents it handed on, and whether it was disabled while its receipt was on its way.
struct ReceiptScreen
{
    static constexpr int WAIT_MS = 60000;

    explicit ReceiptScreen(bool correction)
        : widget(correction)
    {
        model = widget.findChild<ReceiptModel *>();
        handler = widget.findChild<ReceiptHandler *>();
        QObject::connect(handler, &ReceiptHandler::showBusy, &widget, [this](bool busy) {
            if (busy)
                disabledWhileBusy = !widget.isEnabled();
        });
        QObject::connect(&widget, &ReceiptWidget::documentCreated, &widget,
                         [this](const QVariantMap &map) { documents << map; });
        widget.resize(1134, 727);
        widget.show();
    }

    template<typename T>
    T *child(const char *name) const
    {
        return widget.findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) const
    {
        if (auto *edit = child<QLineEdit>(name))
            return edit->text();
        return child<QLabel>(name)->text();
    }
    void click(const char *name) const
    {
        QTest::mouseClick(child<QToolButton>(name), Qt::LeftButton);
    }
    void chooseTax(int index) const { child<QComboBox>("cbTax")->setCurrentIndex(index); }
    // "Хлеб", ТОВАР, "НДС 20%", the price typed, quantity 1, through the position dialog.
    bool addBread(const QString &price = QStringLiteral("100")) const
    {
        const int rows = model->rowCount();
        ModalAnswerer answerer;
        answerer.run([price](QWidget *dialog) { fillPosition(dialog, price); });
        click("tbAddOperation");
        return answerer.waitDone(WAIT_MS) && model->rowCount() == rows + 1;
    }
    // Types a position into the open position dialog and saves it.
    static void fillPosition(QWidget *dialog, const QString &price)
    {
        LEDGERLY_HAS_CHILDREN(QComboBox, dialog, {"cbType", "cbVat"});
        LEDGERLY_HAS_CHILDREN(QLineEdit, dialog, {"leName"});
        LEDGERLY_HAS_CHILDREN(QDoubleSpinBox, dialog, {"dsbPrice"});
        LEDGERLY_HAS_CHILDREN(QPushButton, dialog, {"pbSave"});
        chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbType")), 0);
        typeText(dialog->findChild<QLineEdit *>(QStringLiteral("leName")), QStringLiteral("Хлеб"));
        chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbVat")), 0);
        typeNumber(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("dsbPrice")), price);
        // A refusal would keep the dialog open: it is closed so that the test goes on.
        QPointer<QWidget> open(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbSave")),
                          Qt::LeftButton);
        if (open && open->isVisible())
            qobject_cast<QDialog *>(dialog)->reject();
    }
    // Clicks the button with the answers queued, and waits until they ran.
    bool closeWith(const char *button, ModalAnswerer &answerer) const
    {
        click(button);
        return answerer.waitDone(WAIT_MS);
    }
    bool idle() const
    {
        return QTest::qWaitFor([this]() { return widget.isEnabled(); }, WAIT_MS);
    }

    ReceiptWidget widget;
    ReceiptModel *model = nullptr;
    ReceiptHandler *handler = nullptr;
    bool disabledWhileBusy = false;
    QList<QVariantMap> documents;
};

} // namespace ledgerlytest

#endif // RECEIPTSCREEN_H
