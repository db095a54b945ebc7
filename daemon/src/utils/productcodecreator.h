#ifndef PRODUCTCODECREATOR_H
#define PRODUCTCODECREATOR_H

// The marking-code helpers live in utils/ but rest on the record data/productcode.
#include "utils/labelcode.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>

// Recognises the text of a scanned or received code: EAN-8, EAN-13, ITF-14, GS1 codes with the
// application identifiers 01, 21, 91, 92 and 93, the 29-character short code, the fur
// identification code and the EGAIS 2.0 and 3.0 codes, tried in this order. A text none of
// them accepts becomes a code of kind 1300, and so does, before any pattern runs, a text longer
// than MAX_CODE_LENGTH. Holds no state: one object serves any number of calls on any thread.
class ProductCodeCreator : public QObject
{
    Q_OBJECT
public:
    // The longest code text looked at, trimmed: above the longest code any recogniser accepts
    // (EGAIS 3.0 with 150 characters; a GS1 code with GTIN, a 20-character serial, 91, an
    // 88-character 92 with its line breaks, 93 and group separators, about 170).
    static constexpr int MAX_CODE_LENGTH = 200;

    explicit ProductCodeCreator(QObject *parent = nullptr);
    ~ProductCodeCreator() override;

    LabelCode create(const QString &text) const;

    // Each recogniser empties label and tests the trimmed text; on success it fills label
    // (with the trimmed text as code text) and returns true.
    bool checkEan8(const QString &text, LabelCode &label) const;
    bool checkEan13(const QString &text, LabelCode &label) const;
    bool checkItf14(const QString &text, LabelCode &label) const;
    bool checkGs1(const QString &text, LabelCode &label) const;
    bool checkShortCode(const QString &text, LabelCode &label) const;
    bool checkFur(const QString &text, LabelCode &label) const;
    bool checkEgais2(const QString &text, LabelCode &label) const;
    bool checkEgais3(const QString &text, LabelCode &label) const;

    // The GS1 check digit (weights 3 and 1 from the right, the last digit being the check).
    static bool isCheckDigitValid(const QString &digits);

    // Restores the group separators of a GS1 code that a scanner delivered without them or
    // with other characters in their place.
    static QString checkAndPrepareGs1(const QString &text);
    // Takes a fur code out of the URL form "...?kiz=<code>".
    static QString checkAndPrepareKis(const QString &text);

private:
    bool checkDigitCode(const char *mark, int width, int type, const QString &text,
                        LabelCode &label) const;
    bool checkEgais(const char *mark, const QRegularExpression &pattern, int length, int type,
                    const QString &text, LabelCode &label) const;
    static bool isTooLong(const QString &text);
};

#endif // PRODUCTCODECREATOR_H
