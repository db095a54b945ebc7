// The last-document view as a cashier reads it: every kind of document made by the daemon
// through its routes against the emulator, shown in the main window's dock at its default
// width. Each page has its title, Russian captions with names in place of codes, the items of a
// receipt as a table, no key of the document's map in its text, and no word broken inside.

#include "data/fdfdisplaynames.h"
#include "data/incomingreg.h"
#include "docs/basedoc.h"
#include "docs/xreport.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/mainwindowsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "widgets/fittedpage.h"
#include "widgets/lastticketwidget.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"

#include <QDockWidget>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QtTest>

#include <memory>

namespace {

const QString SU_NAME = QStringLiteral("СИС. АДМИН");

using Rows = QList<QPair<QString, QString>>;

// One document as the daemon answered it, and what its page must show.
struct Page
{
    QString name;
    // The document's map, or the report's page for a report that is no fiscal document.
    QVariantMap map;
    QString reportHtml;
    QString title;
    Rows rows;
    // Each item: its name and its VAT rate's name.
    Rows items;
};

// The document of an answer: the raw form's "data", or the registration's "document".
QVariantMap dataOf(const DaemonFixture::Reply &reply)
{
    const QJsonObject json = reply.json();
    return json
        .value(json.contains(QStringLiteral("data")) ? QStringLiteral("data")
                                                     : QStringLiteral("document"))
        .toObject()
        .toVariantMap();
}

QString answerError(const DaemonFixture::Reply &reply)
{
    return QStringLiteral("%1 %2").arg(reply.status).arg(QString::fromUtf8(reply.body));
}

bool ok(const DaemonFixture::Reply &reply)
{
    return reply.status == 200 && reply.json().value(QStringLiteral("result")).toInt(-1) == 0;
}

// The texts of a table's cells, row by row, each read whole (a value elided by its tooltip).
QList<QStringList> tableCells(QTextTable *table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const int end = cell.lastCursorPosition().position();
            QStringList lines;
            for (QTextBlock block = cell.firstCursorPosition().block();
                 block.isValid() && block.position() <= end; block = block.next())
                lines << ledgerlytest::blockText(block);
            cells << lines.join(QLatin1Char('\n'));
        }
        rows << cells;
    }
    return rows;
}

QList<QTextTable *> tablesOf(QTextDocument *document)
{
    QList<QTextTable *> tables;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables << table;
    }
    return tables;
}

// Every key of a map, at any depth, and every text value.
void collect(const QVariant &value, QSet<QString> &keys, QStringList &texts)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.insert(it.key());
            collect(it.value(), keys, texts);
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            collect(item, keys, texts);
    } else {
        texts << value.toString();
    }
}

// The lines that the view broke inside a word: "…cas|h…" gives "cas|h".
QStringList brokenWords(QTextDocument *document)
{
    QStringList broken;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        for (int i = 1; layout && i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            if (start > 0 && start < text.size() && !text.at(start - 1).isSpace()
                && text.at(start - 1) != QLatin1Char('-') && text.at(start - 1) != QLatin1Char('/')
                && text.at(start - 1) != QLatin1Char(','))
                broken << text.left(start) + QLatin1Char('|') + text.mid(start);
        }
    }
    return broken;
}

// The whole page as the view lays it out, beyond what the dock shows without scrolling.
bool wholePageShot(QTextBrowser *view, const QString &name)
{
    QTextDocument *document = view->document();
    QImage image(document->size().toSize(), QImage::Format_RGB32);
    image.fill(view->palette().base().color());
    QPainter painter(&image);
    document->drawContents(&painter);
    painter.end();
    return image.save(ledgerlytest::shotPath(name));
}

} // namespace

class TestLedgerlyDocPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void page_data();
    void page();
    void reportFollowsDockWidth();

private:
    bool makeDocuments();

    ledgerlytest::CashierDaemon daemon_;
    std::unique_ptr<LedgerlyMainWindow> window_;
    QList<Page> pages_;
    QString error_;
};

void TestLedgerlyDocPages::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(daemon_.start(), qPrintable(daemon_.error()));
    QVERIFY2(makeDocuments(), qPrintable(error_));

    // The program's main window, logged in as su, as the cashier has it on the screen.
    DaemonFixture &fx = daemon_.fx();
    ledgerlytest::ModalAnswerer answer;
    answer.runOn<LoginDialog>([&](LoginDialog *w) {
        QVERIFY(ledgerlytest::waitListed(w, 1));
        QVERIFY(ledgerlytest::typeLogin(w, fx.suLogin(), fx.suPassword()));
    });
    window_ = std::make_unique<LedgerlyMainWindow>(nullptr);
    QVERIFY(answer.waitDone());
    window_->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestLedgerlyDocPages::cleanupTestCase()
{
    window_.reset();
}

// The documents of a register's life, in order: registration and re-registration, a shift with
// a receipt of two items at two VAT rates paid in cash and by card, a correction, an X-report
// and a settlement report, the shift's close and the storage's close.
bool TestLedgerlyDocPages::makeDocuments()
{
    DaemonFixture &fx = daemon_.fx();
    const auto fail = [this](const QString &what, const DaemonFixture::Reply &reply) {
        error_ = what + QStringLiteral(": ") + answerError(reply);
        return false;
    };
    if (!daemon_.saveLoopbackOfd())
        return (error_ = daemon_.error()), false;
    const RegData sample = testsupport::sampleRegistration();
    IncomingReg reg = sample;
    reg.setCashier(SU_NAME);
    DaemonFixture::Reply r =
        fx.post("/api350/v1/registrate.json?raw=1",
                QJsonObject{{"document", QJsonObject::fromVariantMap(reg.toExternalMap())}});
    if (!ok(r))
        return fail(QStringLiteral("registration"), r);
    const Rows regRows = {{"Пользователь", sample.ownerName()},
                          {"ИНН", sample.ownerInn()},
                          {"Адрес", sample.address()},
                          {"Место", sample.place()},
                          {"РН ККТ", sample.regNumber()},
                          {"СНО", "ОСН\nПАТЕНТ"},
                          {"ОФД", sample.ofdName()},
                          {"ИНН ОФД", sample.ofdInn()},
                          {"Кассир", SU_NAME}};
    pages_ << Page{"registration", dataOf(r), {}, BaseDoc::typeName(1), regRows, {}};

    reg.setReasons(RegReasons(fdf::Reasons(fdf::OfdChange | fdf::AddressChange)));
    reg.setAddress(QStringLiteral("г. Москва, ул. Тверская, 2"));
    r = fx.post("/api350/v1/registrate.json?raw=1",
                QJsonObject{{"document", QJsonObject::fromVariantMap(reg.toExternalMap())}});
    if (!ok(r))
        return fail(QStringLiteral("re-registration"), r);
    pages_ << Page{
        "re-registration",
        dataOf(r),
        {},
        BaseDoc::typeName(11),
        {{"Адрес", reg.address()}, {"Причины", "Смена ОФД\nСмена адреса или места расчетов"}},
        {}};

    r = fx.get("/api350/v1/cycleopen.json?raw=1");
    if (!ok(r))
        return fail(QStringLiteral("shift open"), r);
    pages_ << Page{"shift-open",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(2),
                   {{"Смена", "1"}, {"Кассир", SU_NAME}, {"Пользователь", sample.ownerName()}},
                   {}};

    const QVariantList items{QVariantMap{{"name", QStringLiteral("Хлеб пшеничный")},
                                         {"price", "100.00"},
                                         {"quantity", "2"},
                                         {"vatRate", 2},
                                         {"type", 1},
                                         {"paymentType", 4}},
                             QVariantMap{{"name", QStringLiteral("Доставка")},
                                         {"price", "250.50"},
                                         {"quantity", "1"},
                                         {"vatRate", 1},
                                         {"type", 4},
                                         {"paymentType", 4},
                                         {"unit", 71}}};
    const QVariantMap receipt{{"paymentAttr", 1},    {"tax", 1},         {"cashier", SU_NAME},
                              {"operations", items}, {"cash", "200.00"}, {"card", "250.50"}};
    r = fx.post("/api350/v1/receipt.json?raw=1",
                QJsonObject{{"document", QJsonObject::fromVariantMap(receipt)}});
    if (!ok(r))
        return fail(QStringLiteral("receipt"), r);
    const Rows itemRows = {{"Хлеб пшеничный", FdfDisplayNames::vatRate(2)},
                           {"Доставка", FdfDisplayNames::vatRate(1)}};
    pages_ << Page{"receipt",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(3),
                   {{"Расчет", "Приход"},
                    {"СНО", "ОСН"},
                    {"Итог", "450.50"},
                    {"Наличными", "200.00"},
                    {"Безналичными", "250.50"},
                    {"НДС 20%", "41.75"},
                    {"НДС 10%", "18.18"},
                    {"Кассир", SU_NAME}},
                   itemRows};

    QVariantMap correction = receipt;
    correction.insert("correctionReason",
                      QVariantMap{{"date", "2026-03-01"}, {"isIndependent", true}});
    r = fx.post("/api350/v1/correction.json?raw=1",
                QJsonObject{{"document", QJsonObject::fromVariantMap(correction)}});
    if (!ok(r))
        return fail(QStringLiteral("correction"), r);
    pages_ << Page{"correction",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(31),
                   {{"Расчет", "Приход"},
                    {"Итог", "450.50"},
                    {"Коррекция", "Самостоятельно"},
                    {"Основание от", "01.03.2026"}},
                   itemRows};

    r = fx.get("/api350/v1/xreport.json?raw=1");
    if (!ok(r))
        return fail(QStringLiteral("X-report"), r);
    XReport xreport(fdf::DocType(201), nullptr);
    xreport.parseMap(dataOf(r));
    pages_ << Page{"x-report", {}, xreport.toHtml(), QString(), {}, {}};

    r = fx.get("/api350/v1/calcreport.json?raw=1");
    if (!ok(r))
        return fail(QStringLiteral("settlement report"), r);
    pages_ << Page{"settlement-report",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(21),
                   {{"Не передано", QString()}, {"Пользователь", sample.ownerName()}},
                   {}};

    r = fx.get("/api350/v1/cycleclose.json?raw=1");
    if (!ok(r))
        return fail(QStringLiteral("shift close"), r);
    pages_ << Page{"shift-close",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(5),
                   {{"Смена", "1"}, {"Кассир", SU_NAME}, {"Чеков", "2"}},
                   {}};

    // The storage closes only with nothing left for the operator: the queue is emptied, as if
    // every document had gone, while the daemon is stopped.
    fx.stopDaemon();
    const QJsonObject sent{{"storage", QJsonObject{{"ofdQueue", QJsonArray()}}}};
    if (!fx.emulatorCommand({{"cmd", "state"}, {"set", sent}}).value("ok").toBool())
        return (error_ = QStringLiteral("the emulator kept its operator's queue")), false;
    if (!fx.startDaemon())
        return (error_ = fx.error()), false;
    r = fx.get("/api350/v1/fsclose.json?raw=1");
    if (!ok(r))
        return fail(QStringLiteral("storage close"), r);
    pages_ << Page{"storage-close",
                   dataOf(r),
                   {},
                   BaseDoc::typeName(6),
                   {{"Кассир", SU_NAME}, {"РН ККТ", sample.regNumber()}},
                   {}};
    return true;
}

void TestLedgerlyDocPages::page_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < pages_.size(); ++i)
        QTest::newRow(qPrintable(pages_.at(i).name)) << i;
}

void TestLedgerlyDocPages::page()
{
    QFETCH(int, index);
    QVERIFY(window_);
    const Page &page = pages_.at(index);
    auto *dock = window_->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"));
    auto *widget = window_->findChild<LastTicketWidget *>(QStringLiteral("wLastTicket"));
    auto *view = widget->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    view->clear();
    if (page.reportHtml.isEmpty())
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated", Q_ARG(QVariantMap, page.map));
    else
        widget->onHtmlReportCreated(page.reportHtml);
    QVERIFY(dock->isVisible());
    QTRY_VERIFY(!view->document()->isEmpty());
    QVERIFY(ledgerlytest::shot(dock, QStringLiteral("page-") + page.name));
    QVERIFY(wholePageShot(view, QStringLiteral("page-") + page.name + QStringLiteral("-whole")));

    // The page reads whole in the dock at its default width: nothing reaches past the view's
    // right edge, so nothing needs a sideways scroll.
    const qreal laidOut = view->document()->size().width();
    QVERIFY2(laidOut <= view->viewport()->width(),
             qPrintable(QStringLiteral("page %1 px wide in a view of %2 px")
                            .arg(laidOut)
                            .arg(view->viewport()->width())));
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    // A document's page fits at the view's own font, whatever a report before it needed.
    if (page.reportHtml.isEmpty())
        QCOMPARE(view->document()->defaultFont().pointSizeF(), view->font().pointSizeF());

    // Read whole: a value too wide for the dock shows elided, whole in its tooltip.
    const QString text = ledgerlytest::pageText(view->document());
    if (!page.title.isEmpty()) {
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), page.title);
        // The particulars: the first table, a caption and a value a row, every caption Russian
        // (a VAT rate's name has its figures).
        const QList<QTextTable *> tables = tablesOf(view->document());
        QVERIFY(!tables.isEmpty());
        QMap<QString, QString> shown;
        for (const QStringList &row : tableCells(tables.first())) {
            QCOMPARE(row.size(), 2);
            QVERIFY2(
                row.at(0).contains(QRegularExpression(QStringLiteral("^[А-Яа-яЁё0-9%/.№ ]+$"))),
                qPrintable(row.at(0)));
            QVERIFY2(!shown.contains(row.at(0)), qPrintable(row.at(0)));
            shown.insert(row.at(0), row.at(1));
        }
        QCOMPARE(shown.value(QStringLiteral("ФД №")),
                 page.map.value(QStringLiteral("docNumber")).toString());
        QCOMPARE(shown.value(QStringLiteral("ФП")),
                 page.map.value(QStringLiteral("fiscalCode")).toString());
        QVERIFY2(shown.value(QStringLiteral("Дата"))
                     .contains(QRegularExpression(
                         QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))),
                 qPrintable(shown.value(QStringLiteral("Дата"))));
        for (const auto &row : page.rows) {
            QVERIFY2(shown.contains(row.first), qPrintable(row.first));
            if (!row.second.isEmpty())
                QCOMPARE(shown.value(row.first), row.second);
        }

        // The items: a row across the table for each item's name and kinds, then its
        // particulars, a caption and a value a row.
        Rows items;
        if (tables.size() > 1 && text.contains(QStringLiteral("Предметы расчета"))) {
            QTextTable *table = tables.at(1);
            for (int r = 0; r < table->rows(); ++r) {
                const QStringList cells = tableCells(table).at(r);
                if (table->cellAt(r, 0).columnSpan() == 2)
                    items << qMakePair(cells.at(0).section(QLatin1Char('\n'), 0, 0), QString());
                else if (cells.at(0) == QStringLiteral("НДС") && !items.isEmpty())
                    items.last().second = cells.at(1);
            }
        }
        QCOMPARE(items.size(), page.items.size());
        for (int i = 0; i < page.items.size(); ++i) {
            QCOMPARE(items.at(i).first,
                     QStringLiteral("%1. %2").arg(i + 1).arg(page.items.at(i).first));
            QCOMPARE(items.at(i).second, page.items.at(i).second);
        }
    } else {
        QVERIFY2(text.contains(QStringLiteral("СМЕНА")), qPrintable(text));
        // Fitted to the dock, the report keeps every text of its page, in order.
        QTextDocument given;
        given.setHtml(page.reportHtml);
        QCOMPARE(text, ledgerlytest::pageText(&given));
    }

    // No key of the document's map appears in the page, unless a value of the map holds it.
    QSet<QString> keys;
    QStringList values;
    collect(page.map, keys, values);
    const QString allValues = values.join(QLatin1Char('\n'));
    for (const QString &key : std::as_const(keys)) {
        if (key.size() > 2 && !allValues.contains(key, Qt::CaseInsensitive))
            QVERIFY2(!text.contains(key, Qt::CaseInsensitive), qPrintable(key + "\n" + text));
    }
    // Nothing in the page is broken inside a word at the dock's width, nor cut off at a cell's
    // or the dock's edge: a value that does not fit ends in "…", whole in its tooltip.
    const QStringList broken = brokenWords(view->document());
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    const QStringList cut = ledgerlytest::cutLines(view->document());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    for (const ledgerlytest::ElidedValue &value : ledgerlytest::elidedValues(view->document())) {
        QString failure;
        QVERIFY2(!ledgerlytest::cutLinesOf(value, &failure).isEmpty(), qPrintable(failure));
    }
}

// The X-report in the narrow dock: its values too wide for it elided, whole in their tooltips; in
// a dock widened for it fewer of them, and once the dock narrows again the same as at first.
void TestLedgerlyDocPages::reportFollowsDockWidth()
{
    QVERIFY(window_);
    auto *dock = window_->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"));
    auto *widget = window_->findChild<LastTicketWidget *>(QStringLiteral("wLastTicket"));
    auto *view = widget->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    const auto report = std::find_if(pages_.cbegin(), pages_.cend(),
                                     [](const Page &page) { return !page.reportHtml.isEmpty(); });
    QVERIFY(report != pages_.cend());
    QTextDocument given;
    given.setHtml(report->reportHtml);
    const QString whole = ledgerlytest::pageText(&given);
    const auto fits = [view, &whole] {
        return view->findChild<FittedPage *>()->isFitted()
               && view->document()->size().width() <= view->viewport()->width()
               && ledgerlytest::pageText(view->document()) == whole
               && ledgerlytest::cutLines(view->document()).isEmpty();
    };
    const auto shown = [view] {
        QStringList texts;
        for (const ledgerlytest::ElidedValue &value : ledgerlytest::elidedValues(view->document()))
            texts << value.shown;
        return texts;
    };

    widget->onHtmlReportCreated(report->reportHtml);
    QTRY_VERIFY(fits());
    const QStringList narrowCut = shown();
    QVERIFY(!narrowCut.isEmpty());
    QCOMPARE(view->document()->defaultFont().pointSizeF(), view->font().pointSizeF());
    const int narrow = dock->width();
    window_->resizeDocks({dock}, {narrow + 200}, Qt::Horizontal);
    QTRY_VERIFY(dock->width() > narrow + 100 && fits() && shown().size() < narrowCut.size());
    QVERIFY(ledgerlytest::shot(dock, QStringLiteral("x-report-wide-dock")));

    window_->resizeDocks({dock}, {narrow}, Qt::Horizontal);
    QTRY_VERIFY(dock->width() == narrow && fits());
    QTRY_COMPARE(shown(), narrowCut);
}

QTEST_MAIN(TestLedgerlyDocPages)
#include "tst_ledgerlydocpages.moc"
