/*
 * Checks single and triple DES against fixed vectors, the key schedule bit by bit, and the
 * behaviour around missing keys, padding and printed output. Expected values are literals or are
 * rebuilt from single DES calls, so an error shared by encryption and decryption can't cancel
 * itself out in those comparisons. The vector test drives both the object interface and the static
 * schedule and block functions beneath it. Each test builds its own cipher objects and shares
 * nothing but three constant keys, so the tests can run in any order.
 */
#include <QtTest>

#include "tests/testsupport.h"
#include "utils/descipher.h"

#include <cstdio>
#include <unistd.h>

namespace {

using testsupport::hex;

// The explicit size keeps zero bytes in the copy, which matters because key sets and cipher blocks
// may contain them anywhere.
QByteArray bytesOf(const std::uint8_t *data, int size)
{
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

// Runs a function and returns what it wrote to the process's standard output.
template<typename F>
QByteArray captureStdout(F function)
{
    // Text already buffered must leave through the real descriptor first, otherwise it would be
    // flushed into the temporary file and appear in the captured result.
    std::fflush(stdout);
    QTemporaryFile file;
    // A failed open yields an empty array, which the callers see as a mismatch with their expected
    // text.
    if (!file.open())
        return QByteArray();
    // Redirection happens at descriptor level, so it catches output written through C stdio as
    // well as direct writes. The duplicate keeps the original target alive while descriptor 1
    // points at the file.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    function();
    // Flush before switching back, or output still held in the stdio buffer would end up on the
    // real standard output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its file offset with the file object, so after the writes
    // it stands at the end and has to be rewound before reading.
    file.seek(0);
    return file.readAll();
}

const QByteArray KEY1 = hex("0123456789ABCDEF");
const QByteArray KEY2 = hex("23456789ABCDEF01");
const QByteArray KEY3 = hex("456789ABCDEF0123");

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and its
// partner then runs once per row, so the two names must stay paired.
class TestDesCipher : public QObject
{
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void keyScheduleOfWorkedExample();
    void keyVariantsGiveSameCipher_data();
    void keyVariantsGiveSameCipher();
    void withoutKey();
    void setKeyAndCryptWithEmptyKeyKeepsKey();
    void tripleDesKnownAnswer();
    void tripleDesEqualKeysIsSingleDes();
    void tripleDesEeeInverts();
    void tripleDesPadding_data();
    void tripleDesPadding();
    void tripleDesWithoutKeysStillPads();
    void generatedKeysDiffer();
    void printKeySetLayout();
};

// Each row holds one 8-byte key, one 8-byte plain block and the block it must encrypt to. The
// partner test reads the raw pointers as 8-byte blocks, so a shorter row would make it read past
// the data.
void TestDesCipher::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    QTest::newRow("worked example")
        << hex("133457799BBCDFF1") << hex("0123456789ABCDEF") << hex("85E813540F0AB405");
    QTest::newRow("zero key") << hex("0000000000000000") << hex("0000000000000000")
                              << hex("8CA64DE9C1B123A7");
    QTest::newRow("all ones") << hex("FFFFFFFFFFFFFFFF") << hex("FFFFFFFFFFFFFFFF")
                              << hex("7359B2163E4EDC58");
    QTest::newRow("single bits") << hex("3000000000000000") << hex("1000000000000001")
                                 << hex("958E6E627A05557B");
    QTest::newRow("Now is t") << hex("0123456789ABCDEF") << hex("4E6F772069732074")
                              << hex("3FA40E8A984D4815");
    // Each key byte is 01, where the one set bit is the parity bit that DES ignores, so the 56
    // effective key bits are zero.
    QTest::newRow("variable plaintext")
        << hex("0101010101010101") << hex("8000000000000000") << hex("95F8A5E5DD31D900");
    QTest::newRow("to zero") << hex("0E329232EA6D0D73") << hex("8787878787878787")
                             << hex("0000000000000000");
}

void TestDesCipher::knownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    DesCipher des(key);
    QByteArray out;
    des.crypt(plain, out, DesCipher::Encrypt);
    QCOMPARE(out.toHex(), cipher.toHex());
    // Decryption starts from the literal cipher text rather than from the previous output, so each
    // direction is checked on its own.
    des.crypt(cipher, out, DesCipher::Decrypt);
    QCOMPARE(out.toHex(), plain.toHex());

    // The same vector goes through the static functions, without a cipher object. The caller owns
    // the schedule array, and it must have KEY_SET_COUNT entries.
    std::uint8_t raw[8];
    DesKeySet schedule[DesCipher::KEY_SET_COUNT];
    DesCipher::keySchedule(reinterpret_cast<const std::uint8_t *>(key.constData()), schedule);
    DesCipher::processBlock(reinterpret_cast<const std::uint8_t *>(plain.constData()), raw,
                            schedule, 7);
    QCOMPARE(bytesOf(raw, 8).toHex(), cipher.toHex());
}

void TestDesCipher::keyScheduleOfWorkedExample()
{
    // The schedule stores bits packed from the top of each byte. Entry 0 holds the 56 permuted key
    // bits, seven bytes and a zero byte, while later entries hold 48-bit round keys, six bytes and
    // two zero bytes.
    const QByteArray key = hex("133457799BBCDFF1");
    DesKeySet schedule[DesCipher::KEY_SET_COUNT];
    DesCipher::keySchedule(reinterpret_cast<const std::uint8_t *>(key.constData()), schedule);

    // K+ = 1111000 0110011 0010101 0101111 0101010 1011001 1001111 0001111
    QCOMPARE(bytesOf(schedule[0].k, 8).toHex(), QByteArray("f0ccaaf556678f00"));
    // Each half has 28 bits, so the low four bits of its fourth byte stay zero: F0CCAAF becomes
    // f0ccaaf0.
    QCOMPARE(bytesOf(schedule[0].c, 4).toHex(), QByteArray("f0ccaaf0"));
    QCOMPARE(bytesOf(schedule[0].d, 4).toHex(), QByteArray("556678f0"));
    // K1 = 000110 110000 001011 101111 111111 000111 000001 110010
    QCOMPARE(bytesOf(schedule[1].k, 8).toHex(), QByteArray("1b02effc70720000"));
    // C1 and D1: C0 and D0 rotated left by one.
    QCOMPARE(bytesOf(schedule[1].c, 4).toHex(), QByteArray("e19955f0"));
    // The bit rotated out at the top re-enters at bit 28, not bit 32. For C, F0CCAAF becomes
    // E19955F with a one wrapped round; for D, 556678F becomes AACCF1E with a zero.
    QCOMPARE(bytesOf(schedule[1].d, 4).toHex(), QByteArray("aaccf1e0"));
    // K16 = 110010 110011 110110 001011 000011 100001 011111 110101
    QCOMPARE(bytesOf(schedule[16].k, 8).toHex(), QByteArray("cb3d8b0e17f50000"));
    // After all 28 shifts the halves are back where they started.
    QCOMPARE(bytesOf(schedule[16].c, 4), bytesOf(schedule[0].c, 4));
    QCOMPARE(bytesOf(schedule[16].d, 4), bytesOf(schedule[0].d, 4));
}

void TestDesCipher::keyVariantsGiveSameCipher_data()
{
    QTest::addColumn<QByteArray>("key");
    // Compared with 133457799BBCDFF1, the lowest bit of each byte is inverted (13 to 12, 34 to
    // 35), and those bits never reach the schedule.
    QTest::newRow("parity bits flipped") << hex("123556789ABDDEF0");
    // Twelve bytes, of which the first eight equal the reference key; the extra four must have no
    // effect.
    QTest::newRow("longer key") << hex("133457799BBCDFF1AABBCCDD");
}

void TestDesCipher::keyVariantsGiveSameCipher()
{
    QFETCH(QByteArray, key);
    QByteArray out;
    DesCipher(key).crypt(hex("0123456789ABCDEF"), out, DesCipher::Encrypt);
    QCOMPARE(out.toHex(), QByteArray("85e813540f0ab405"));
}

void TestDesCipher::withoutKey()
{
    DesCipher des;
    QVERIFY(!des.hasKey());
    QByteArray out;
    // Without a key the input comes back unchanged, and three bytes stay three bytes because no
    // padding is applied.
    des.crypt(QByteArray("abc"), out, DesCipher::Encrypt);
    QCOMPARE(out, QByteArray("abc"));

    des.setKey(hex("133457799BBCDFF1"));
    QVERIFY(des.hasKey());
    // Setting an empty key removes the earlier one, and crypt returns to passing data through.
    des.setKey(QByteArray());
    QVERIFY(!des.hasKey());
    des.crypt(hex("0123456789ABCDEF"), out, DesCipher::Encrypt);
    QCOMPARE(out.toHex(), QByteArray("0123456789abcdef"));
}

void TestDesCipher::setKeyAndCryptWithEmptyKeyKeepsKey()
{
    DesCipher des;
    QByteArray out;
    des.setKeyAndCrypt(hex("133457799BBCDFF1"), hex("0123456789ABCDEF"), out, DesCipher::Encrypt);
    QCOMPARE(out.toHex(), QByteArray("85e813540f0ab405"));

    // An empty key here passes this one input through but leaves the stored key in place, as the
    // next call shows. That differs from setKey, where an empty key clears it.
    des.setKeyAndCrypt(QByteArray(), QByteArray("plain"), out, DesCipher::Encrypt);
    QCOMPARE(out, QByteArray("plain"));

    des.crypt(hex("0123456789ABCDEF"), out, DesCipher::Encrypt);
    QCOMPARE(out.toHex(), QByteArray("85e813540f0ab405"));
}

void TestDesCipher::tripleDesKnownAnswer()
{
    // "The qufck brown fox jump" under three independent keys.
    const QByteArray plain = hex("5468652071756663"
                                 "6B2062726F776E20"
                                 "666F78206A756D70");
    const QByteArray cipher = hex("A826FD8CE53B855F"
                                  "CCE21C8112256FE6"
                                  "68D5C05DD9B6B900");
    TripleDesCipher tdes(KEY1, KEY2, KEY3);
    QByteArray out;
    // In the triple DES calls 1 encrypts and 0 decrypts.
    tdes.cryptEde(plain, out, 1);
    QCOMPARE(out.toHex(), cipher.toHex());
    tdes.cryptEde(cipher, out, 0);
    QCOMPARE(out.toHex(), plain.toHex());

    // The first block alone gives the first eight bytes of the long result.
    tdes.cryptBlockEde(plain.left(8), out, 1);
    QCOMPARE(out.toHex(), cipher.left(8).toHex());
}

void TestDesCipher::tripleDesEqualKeysIsSingleDes()
{
    // With equal keys the middle decryption undoes the first encryption, leaving one plain DES
    // encryption. This is what makes the EDE form compatible with single DES.
    const QByteArray key = hex("133457799BBCDFF1");
    TripleDesCipher tdes(key, key, key);
    QByteArray out;
    tdes.cryptBlockEde(hex("0123456789ABCDEF"), out, 1);
    QCOMPARE(out.toHex(), QByteArray("85e813540f0ab405"));
    // Input and output are the same array, so the block function must cope with in-place use.
    tdes.cryptBlockEde(out, out, 0);
    QCOMPARE(out.toHex(), QByteArray("0123456789abcdef"));
}

void TestDesCipher::tripleDesEeeInverts()
{
    TripleDesCipher tdes(KEY1, KEY2, KEY3);
    const QByteArray block = hex("0011223344556677");
    QByteArray encrypted;
    tdes.cryptBlockEee(block, encrypted, 1);

    // E3(E2(E1(x))) built from single DES.
    QByteArray expected;
    // Order matters: KEY1 is applied first and KEY3 last, and decryption has to undo them in
    // reverse.
    DesCipher(KEY1).crypt(block, expected, DesCipher::Encrypt);
    DesCipher(KEY2).crypt(expected, expected, DesCipher::Encrypt);
    DesCipher(KEY3).crypt(expected, expected, DesCipher::Encrypt);
    QCOMPARE(encrypted.toHex(), expected.toHex());

    QByteArray decrypted;
    tdes.cryptBlockEee(encrypted, decrypted, 0);
    QCOMPARE(decrypted.toHex(), block.toHex());
}

// A partial last block is filled with bytes that each hold the number added: nine bytes need seven
// more, so seven 07 bytes follow. Empty and whole-block inputs gain nothing.
void TestDesCipher::tripleDesPadding_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("padded");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("nine bytes") << QByteArray("123456789")
                                << QByteArray("123456789"
                                              "\x07\x07\x07\x07\x07\x07\x07");
    QTest::newRow("one byte") << QByteArray("A")
                              << QByteArray("A"
                                            "\x07\x07\x07\x07\x07\x07\x07");
    QTest::newRow("seven bytes") << QByteArray("1234567")
                                 << QByteArray("1234567"
                                               "\x01");
    QTest::newRow("sixteen bytes")
        << QByteArray("0123456789abcdef") << QByteArray("0123456789abcdef");
}

void TestDesCipher::tripleDesPadding()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, padded);

    TripleDesCipher tdes(KEY1, KEY2, KEY3);
    QByteArray encrypted;
    tdes.cryptEde(plain, encrypted, 1);
    QCOMPARE(encrypted.size(), padded.size());

    // Each block is enciphered alone.
    for (int offset = 0; offset < padded.size(); offset += 8) {
        QByteArray block;
        tdes.cryptBlockEde(padded.mid(offset, 8), block, 1);
        QCOMPARE(encrypted.mid(offset, 8).toHex(), block.toHex());
    }

    QByteArray decrypted;
    // Decryption does not strip the padding, so the result equals the padded text and not the
    // original. Callers must know the real length.
    tdes.cryptEde(encrypted, decrypted, 0);
    QCOMPARE(decrypted.toHex(), padded.toHex());

    QByteArray eee;
    tdes.cryptEee(plain, eee, 1);
    tdes.cryptEee(eee, decrypted, 0);
    QCOMPARE(decrypted.toHex(), padded.toHex());
}

void TestDesCipher::tripleDesWithoutKeysStillPads()
{
    // Unlike single DES, the triple form pads even when no keys are set: ten bytes grow to sixteen
    // with six 06 bytes, and the text itself stays readable.
    TripleDesCipher tdes;
    QByteArray out;
    tdes.cryptEde(QByteArray("abcdefghij"), out, 1);
    QCOMPARE(out, QByteArray("abcdefghij"
                             "\x06\x06\x06\x06\x06\x06"));

    const QByteArray twice = hex("0011223344556677"
                                 "0011223344556677");
    tdes.setKeys(KEY1, KEY2, KEY3);
    tdes.cryptEde(twice, out, 1);
    // Equal plain blocks give equal cipher blocks. Equality alone would also hold for unencrypted
    // data, so the next check makes sure the new keys were applied.
    QCOMPARE(out.left(8), out.mid(8));
    QVERIFY(out.left(8) != twice.left(8));
}

void TestDesCipher::generatedKeysDiffer()
{
    // generateKey fills a caller-owned buffer of eight bytes. Two successive calls must not repeat
    // the same key; nothing else about the bytes is checked.
    std::uint8_t a[8];
    std::uint8_t b[8];
    DesCipher::generateKey(a);
    DesCipher::generateKey(b);
    QVERIFY(bytesOf(a, 8) != bytesOf(b, 8));
}

void TestDesCipher::printKeySetLayout()
{
    const QByteArray key = hex("133457799BBCDFF1");
    DesKeySet schedule[DesCipher::KEY_SET_COUNT];
    DesCipher::keySchedule(reinterpret_cast<const std::uint8_t *>(key.constData()), schedule);

    const QByteArray printed = captureStdout([&] { DesCipher::printKeySet(schedule[0]); });
    // The layout is compared exactly, including the space after each colon heading and the blank
    // line closing each section. K prints eight bytes, C and D four each.
    const QByteArray expected = "K: \n"
                                "F0 : 11110000\nCC : 11001100\nAA : 10101010\nF5 : 11110101\n"
                                "56 : 01010110\n67 : 01100111\n8F : 10001111\n00 : 00000000\n"
                                "\nC: \n"
                                "F0 : 11110000\nCC : 11001100\nAA : 10101010\nF0 : 11110000\n"
                                "\nD: \n"
                                "55 : 01010101\n66 : 01100110\n78 : 01111000\nF0 : 11110000\n"
                                "\n";
    QCOMPARE(printed, expected);
    // No newline follows a single byte. A5 reads the same in both directions, so the bit order is
    // pinned by lines such as F0 : 11110000 above.
    QCOMPARE(captureStdout([] { DesCipher::printByteBits(0xA5); }), QByteArray("10100101"));
}

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestDesCipher)
#include "tst_descipher.moc"
