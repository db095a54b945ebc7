/*
 * Pins the functions that turn code numbers and flag words into Russian texts, and those that
 * decide which codes are valid. Naming tests take rows of a number and its expected text, covering
 * single bits, combinations, full words and values without a name. Two validity tests instead walk
 * 0 to 255 and compare the whole set of accepted values, so an extra code fails just as a missing
 * one does. The functions are called directly and the tests share no state, so their order does
 * not matter.
 */
#include <QtTest>

#include "data/fdfnames.h"

using namespace fdf;

class TestFdfNames : public QObject
{
    Q_OBJECT
private slots:
    void fsWarnings_data();
    void fsWarnings();
    void ofdNotices_data();
    void ofdNotices();
    void taxSystems_data();
    void taxSystems();
    void regUsages_data();
    void regUsages();
    void numbers_data();
    void numbers();
    void paymentObjects_data();
    void paymentObjects();
    void itemUnits_data();
    void itemUnits();
    void unitValidityCoversExactlyTheCodes();
    void labelCheckMarks_data();
    void labelCheckMarks();
    void agentFlags();
};

void TestFdfNames::fsWarnings_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QStringList>("names");

    // The lists are compared in order, and names run from the lowest bit up.
    QTest::newRow("all four") << 0x0F
                              << QStringList{"РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ", "РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ",
                                             "ПАМЯТЬ ФН ЗАПОЛНЕНА", "ОФД НЕ ОТВЕЧАЕТ"};
    QTest::newRow("unnamed bit") << 0x10 << QStringList();
    // Bit 2 is set while bits 0, 1 and 3 are clear, so one name remains. As an int the word is
    // negative, so the sign bit is covered too.
    QTest::newRow("memory and higher bits")
        << int(0xFFFFFFF4u) << QStringList{"ПАМЯТЬ ФН ЗАПОЛНЕНА"};
    QTest::newRow("zero") << 0 << QStringList();
}

void TestFdfNames::fsWarnings()
{
    QFETCH(int, word);
    QFETCH(QStringList, names);
    QCOMPARE(fsWarningNames(word), names);
}

void TestFdfNames::ofdNotices_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("text");

    QTest::newRow("bits 0 and 5") << 0x21u << QString();
    // 0x82 is bits 1 and 7, which give the first and the last name of the full list below, joined
    // by a comma and a space.
    QTest::newRow("flk and annulled") << 0x82u << "ОШИБКА ФЛК, ОФД АННУЛИРОВАН";
    // Six names come from 32 set bits; the unnamed ones must not leave empty entries between the
    // commas.
    QTest::newRow("all") << 0xFFFFFFFFu
                         << "ОШИБКА ФЛК, ПРОВЕРЬ КАБИНЕТ ККТ, ТРЕБ. ОБНОВ. ФФД ККТ, "
                            "ККТ ВКЛ. В ПЛАН НО, ТРЕБ. НАСТР. ККТ, ОФД АННУЛИРОВАН";
}

void TestFdfNames::ofdNotices()
{
    QFETCH(uint, word);
    QFETCH(QString, text);
    QCOMPARE(ofdNoticeNames(word), text);
}

void TestFdfNames::taxSystems_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("text");

    QTest::newRow("general and income") << 0x03u << "ОСН, УСН доход";
    QTest::newRow("all") << 0xFFu << "ОСН, УСН доход, УСН доход-расход, ЕНВД, ЕСХН, ПАТЕНТ";
    QTest::newRow("patent") << 0x20u << "ПАТЕНТ";
    // Bits 6 and 7 have no name, which is why 0xFF above yields six names rather than eight.
    QTest::newRow("none") << 0xC0u << QString();
}

void TestFdfNames::taxSystems()
{
    QFETCH(uint, word);
    QFETCH(QString, text);
    QCOMPARE(taxSystemNames(Taxes::fromInt(word)), text);
}

void TestFdfNames::regUsages_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("zero") << 0x0u << QStringList();
    QTest::newRow("forms and wholesale")
        << 0x10004u << QStringList{"АС БСО", "ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП"};
    // The exact complement of 0x1FF66 in the next row, so the two rows together cover all 32 bits.
    QTest::newRow("unnamed bits") << 0xFFFE0099u << QStringList();
    // Thirteen bits are set, four in 0x66 and nine above them, one for each name listed.
    QTest::newRow("all named") << 0x1FF66u
                               << QStringList{"ПРИНТЕР В АВТОМАТЕ",
                                              "АС БСО",
                                              "ККТ ДЛЯ ИНТЕРНЕТ",
                                              "ПОДАКЦИЗНЫЕ ТОВАРЫ",
                                              "ТМТ",
                                              "ККТ ДЛЯ УСЛУГ",
                                              "ПРОВЕДЕНИЕ АЗАРТНОЙ ИГРЫ",
                                              "ПРОВЕДЕНИЕ ЛОТЕРЕИ",
                                              "ЛОМБАРД",
                                              "СТРАХОВАНИЕ",
                                              "ККТ С ТОРГ. АВТОМАТОМ",
                                              "ККТ В ОБЩ. ПИТАНИИ",
                                              "ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП"};
}

void TestFdfNames::regUsages()
{
    QFETCH(uint, word);
    QFETCH(QStringList, names);
    QCOMPARE(regUsageNames(word), names);
}

void TestFdfNames::numbers_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0u << QString();
    // Numbers count from one, so bit 21 prints as 22.
    QTest::newRow("bits 0, 1, 21") << 0x200003u << "1, 2, 22";
    // The top bit needs an unsigned test and must come out as 32.
    QTest::newRow("bit 31") << 0x80000000u << "32";
    QTest::newRow("bit 0") << 1u << "1";
}

void TestFdfNames::numbers()
{
    QFETCH(uint, word);
    QFETCH(QString, text);
    QCOMPARE(flagNumbers(word), text);
}

void TestFdfNames::paymentObjects_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << "Т";
    QTest::newRow("13") << 13 << "ИПР";
    // This one is expected as a long text, unlike the abbreviations in the rows around it.
    QTest::newRow("15 as printed") << 15 << "ВНЕРЕЛИЗАЦИОННЫЙ ДОХОД";
    QTest::newRow("27") << 27 << "ВЫДАЧА ДС";
    // 28 and 29 are a gap inside the range: 27 and 30 on either side have names.
    QTest::newRow("28") << 28 << QString();
    QTest::newRow("29") << 29 << QString();
    QTest::newRow("30") << 30 << "АТНМ";
    QTest::newRow("33") << 33 << "ТМ";
    QTest::newRow("34") << 34 << QString();
    QTest::newRow("255") << 255 << QString();
}

void TestFdfNames::paymentObjects()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(paymentObjectName(static_cast<ReceiptOperationType>(value)), name);
}

void TestFdfNames::itemUnits_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("0") << 0 << "шт." << true;
    QTest::newRow("12") << 12 << "т" << true;
    QTest::newRow("42") << 42 << "куб.м" << true;
    QTest::newRow("50") << 50 << "кВт*ч" << true;
    QTest::newRow("70") << 70 << "сутки" << true;
    QTest::newRow("83") << 83 << "Тбайт" << true;
    // Validity cannot be derived from having a name: this code is accepted and its name is empty.
    QTest::newRow("255 valid without a name") << 255 << QString() << true;
    // 1 and 60 fall into gaps between the code groups, and 84 is one past the last code below 255.
    QTest::newRow("1") << 1 << QString() << false;
    QTest::newRow("60") << 60 << QString() << false;
    QTest::newRow("84") << 84 << QString() << false;
}

void TestFdfNames::itemUnits()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(bool, valid);
    const auto unit = static_cast<ItemUnit>(code);
    QCOMPARE(itemUnitName(unit), name);
    QCOMPARE(isValidItemUnit(unit), valid);
}

void TestFdfNames::unitValidityCoversExactlyTheCodes()
{
    // Has to stay in ascending order, because the loop collects the accepted codes that way.
    const QList<int> expected = {0,  10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41,
                                 42, 50, 51, 70, 71, 72, 73, 80, 81, 82, 83, 255};
    QList<int> accepted;
    // An int counter is needed: an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        if (isValidItemUnit(static_cast<ItemUnit>(code)))
            accepted << code;
    }
    QCOMPARE(accepted, expected);
}

void TestFdfNames::labelCheckMarks_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("mark");

    // Marks go with whole values, not with single bits: 1 gives [М-], 3 gives [М], 7 gives [М-]
    // again and 15 gives [М+].
    for (uint v : {1u, 5u, 7u, 17u})
        QTest::addRow("%u", v) << v << "[М-]";
    for (uint v : {0u, 3u, 16u, 19u})
        QTest::addRow("%u", v) << v << "[М]";
    QTest::newRow("15") << 15u << "[М+]";
    // No mark at all for these. The all-ones word contains every bit of 15 and still gets none, so
    // extra bits rule a mark out.
    for (uint v : {2u, 4u, 6u, 8u, 14u, 18u, 20u, 0xFFFFFFFFu})
        QTest::addRow("%u", v) << v << QString();
}

void TestFdfNames::labelCheckMarks()
{
    QFETCH(uint, flags);
    QFETCH(QString, mark);
    QCOMPARE(labelCheckMark(flags), mark);
}

void TestFdfNames::agentFlags()
{
    QList<int> accepted;
    for (int value = 0; value < 256; ++value) {
        if (isValidAgentFlag(static_cast<ItemPayAgentFlag>(value)))
            accepted << value;
    }
    // Only single bits up to 64 pass; 0, 128 and combinations such as 3 do not. The parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(accepted, (QList<int>{1, 2, 4, 8, 16, 32, 64}));
}

// No application object is created, which suffices because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFdfNames)
#include "tst_fdfnames.moc"
