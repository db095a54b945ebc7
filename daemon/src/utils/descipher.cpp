/*
 * Enciphers and deciphers 8-byte blocks with DES, and whole arrays with three DES keys, block by
 * block. setKey expands a key through keySchedule into 17 key sets; crypt sends one block through
 * processBlock, which runs 16 rounds over those sets, forwards to encrypt and backwards to
 * decrypt. Between bytes and tables the bits travel as right-aligned 64-bit integers: load reads
 * them, permute reorders them, store writes them back. TripleDesCipher runs three such ciphers in
 * a row. Until a key is set, crypt hands its input on unchanged.
 */
#include "utils/descipher.h"

#include <QRandomGenerator>

#include <cstdio>

namespace {

// Tables of FIPS 46-3; entries are 1-based bit positions of the input.
const std::uint8_t IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Undoes IP: IP moves input bit 1 to place 40, and the entry 1 standing at place 40 there is
// matched here by 40 standing at place 1.
const std::uint8_t IP_INVERSE[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                     38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                     36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                     34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens 32 bits to 48: every group of six holds four bits and their neighbour on either side,
// wrapping round at the ends, so the first group is 32, 1 to 5 and the last is 28 to 32, 1.
const std::uint8_t EXPANSION[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const std::uint8_t PERMUTATION[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                      26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                      3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// No multiple of 8 occurs here, which is how the parity bits drop out. The first 28 entries form
// half c, the last 28 half d.
const std::uint8_t PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Positions run through c and d joined: the first 24 entries pick from c (1 to 28), the last 24
// from d (29 to 56). Eight of the 56 bits are left out of a sub-key.
const std::uint8_t PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Entry i serves round i + 1. The shifts add up to 28, so after round 16 both halves are back
// where set 0 had them.
const std::uint8_t SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is four rows of 16 entries laid end to end; feistel finds an entry at row * 16 +
// column.
const std::uint8_t S_BOXES[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

const std::uint32_t HALF_KEY_MASK = 0x0FFFFFFF;

// Output bit j (counted from the top) is input bit table[j] of an inBits-wide value.
std::uint64_t permute(std::uint64_t in, int inBits, const std::uint8_t *table, int outBits)
{
    std::uint64_t out = 0;
    // The shift turns a 1-based position from the top into a distance from the bottom: entry 58 of
    // a 64-bit input gives 64 - 58 = 6. inBits must therefore be the true width of the value, or
    // wrong bits are picked.
    for (int j = 0; j < outBits; ++j)
        out = (out << 1) | ((in >> (inBits - table[j])) & 1u);
    return out;
}

// Byte 0 ends up on top, which makes its top bit the tables' bit 1. With fewer than 8 bytes the
// value stays right-aligned, as permute expects.
std::uint64_t load(const std::uint8_t *bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Stores the value, left-aligned, into count bytes: its top bit becomes bit 1 of byte 0.
void store(std::uint64_t value, int bits, std::uint8_t *bytes, int count)
{
    // A 48-bit sub-key in 8 bytes moves up by 16 and leaves the last two bytes zero; a 28-bit half
    // in 4 bytes moves up by 4.
    value <<= (count * 8 - bits);
    for (int i = count - 1; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint32_t rotateHalf(std::uint32_t half, int shift)
{
    // The mask cuts off what the left shift pushed above bit 27; those bits have already come back
    // at the bottom. 0x8000001 rotated by 1 gives 0x0000003.
    return ((half << shift) | (half >> (28 - shift))) & HALF_KEY_MASK;
}

std::uint32_t feistel(std::uint32_t right, std::uint64_t subKey)
{
    const std::uint64_t mixed = permute(right, 32, EXPANSION, 48) ^ subKey;
    std::uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 takes the top six bits (shift 42), box 7 the lowest six (shift 0).
        const unsigned six = static_cast<unsigned>((mixed >> (42 - 6 * box)) & 0x3F);
        // The two outer bits choose the row, the four inner bits the column. Six bits 011011 give
        // row 1 and column 13, which in the first box is entry 29, the value 5.
        const unsigned row = ((six & 0x20) >> 4) | (six & 0x01);
        const unsigned column = (six >> 1) & 0x0F;
        substituted = (substituted << 4) | S_BOXES[box][row * 16 + column];
    }
    return static_cast<std::uint32_t>(permute(substituted, 32, PERMUTATION, 32));
}

void secureZero(void *data, std::size_t size)
{
    // Writing through a volatile pointer keeps the compiler from dropping the writes as useless
    // just before the memory is released.
    volatile std::uint8_t *p = static_cast<volatile std::uint8_t *>(data);
    while (size--)
        *p++ = 0;
}

// The first 8 bytes, filled up with zero bytes when shorter.
QByteArray block8(const QByteArray &bytes)
{
    QByteArray block = bytes.left(DesCipher::BLOCK_SIZE);
    if (block.size() < DesCipher::BLOCK_SIZE)
        block.append(DesCipher::BLOCK_SIZE - block.size(), '\0');
    return block;
}

const std::uint8_t *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

} // namespace

void DesCipher::ScheduleDeleter::operator()(DesKeySet *schedule) const
{
    // The size is fixed at KEY_SET_COUNT sets, so schedule_ may only hold an array of exactly that
    // length. The wipe has to come before delete[].
    secureZero(schedule, sizeof(DesKeySet) * KEY_SET_COUNT);
    delete[] schedule;
}

DesCipher::DesCipher() = default;

DesCipher::DesCipher(const QByteArray &key)
{
    setKey(key);
}

DesCipher::DesCipher(DesCipher &&other) noexcept = default;
DesCipher &DesCipher::operator=(DesCipher &&other) noexcept = default;
DesCipher::~DesCipher() = default;

void DesCipher::setKey(const QByteArray &key)
{
    // The old schedule goes first, wiped by its deleter, so that an empty key leaves the pointer
    // null; crypt and hasKey read that as "no key".
    schedule_.reset();
    if (key.isEmpty())
        return;
    schedule_.reset(new DesKeySet[KEY_SET_COUNT]());
    QByteArray keyBytes = block8(key);
    keySchedule(bytesOf(keyBytes), schedule_.get());
    // data() detaches a shared array before the wipe, so the caller's key keeps its bytes even
    // where block8 returned it as it was.
    secureZero(keyBytes.data(), static_cast<std::size_t>(keyBytes.size()));
}

void DesCipher::crypt(const QByteArray &in, QByteArray &out, int mode) const
{
    if (!schedule_) {
        out = in;
        return;
    }
    const QByteArray block = block8(in);
    // The result is built apart and assigned last, so in and out may be the same array.
    QByteArray result(BLOCK_SIZE, '\0');
    processBlock(bytesOf(block), reinterpret_cast<std::uint8_t *>(result.data()), schedule_.get(),
                 mode);
    out = result;
}

void DesCipher::setKeyAndCrypt(const QByteArray &key, const QByteArray &in, QByteArray &out,
                               int mode)
{
    // Checked here because setKey would take an empty key as an order to remove the current one. A
    // key that is not empty stays set after the call.
    if (key.isEmpty()) {
        out = in;
        return;
    }
    setKey(key);
    crypt(in, out, mode);
}

void DesCipher::keySchedule(const std::uint8_t key[8], DesKeySet schedule[KEY_SET_COUNT])
{
    const std::uint64_t permuted = permute(load(key, 8), 64, PC1, 56);
    std::uint32_t c = static_cast<std::uint32_t>(permuted >> 28) & HALF_KEY_MASK;
    // The cast keeps 32 bits, the upper four of which still belong to c; the mask removes them.
    std::uint32_t d = static_cast<std::uint32_t>(permuted) & HALF_KEY_MASK;
    store(permuted, 56, schedule[0].k, 8);
    store(c, 28, schedule[0].c, 4);
    store(d, 28, schedule[0].d, 4);

    for (int round = 1; round < KEY_SET_COUNT; ++round) {
        // The rotations accumulate: each round turns the halves left by the round before, not
        // those of set 0.
        c = rotateHalf(c, SHIFTS[round - 1]);
        d = rotateHalf(d, SHIFTS[round - 1]);
        const std::uint64_t cd = (static_cast<std::uint64_t>(c) << 28) | d;
        store(permute(cd, 56, PC2, 48), 48, schedule[round].k, 8);
        store(c, 28, schedule[round].c, 4);
        store(d, 28, schedule[round].d, 4);
    }
}

void DesCipher::processBlock(const std::uint8_t in[8], std::uint8_t out[8],
                             const DesKeySet schedule[KEY_SET_COUNT], int mode)
{
    const std::uint64_t initial = permute(load(in, 8), 64, IP, 64);
    std::uint32_t left = static_cast<std::uint32_t>(initial >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(initial);
    for (int round = 1; round <= 16; ++round) {
        // Encryption uses sets 1 to 16, decryption 16 down to 1, since 17 - round is 16 in the
        // first round. Set 0 is no round key and is not reached either way.
        const DesKeySet &set = schedule[mode ? round : KEY_SET_COUNT - round];
        const std::uint32_t next = left ^ feistel(right, load(set.k, 6));
        left = right;
        right = next;
    }
    // The halves are joined crosswise, right on top, which cancels the swap of the last round.
    // Because of this the same loop decrypts when the sub-keys come in reverse order.
    const std::uint64_t preOutput = (static_cast<std::uint64_t>(right) << 32) | left;
    store(permute(preOutput, 64, IP_INVERSE, 64), 64, out, 8);
}

void DesCipher::generateKey(std::uint8_t key[8])
{
    // Each call yields 32 random bits, of which the low 8 are kept. Parity bits stay as drawn,
    // because PC1 skips them.
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<std::uint8_t>(random->generate() & 0xFF);
}

void DesCipher::printByteBits(std::uint8_t byte)
{
    for (int bit = 7; bit >= 0; --bit)
        std::fputc((byte >> bit) & 1 ? '1' : '0', stdout);
}

void DesCipher::printKeySet(DesKeySet keySet)
{
    // Prints each byte in hex and in binary, so 0x5A appears as "5A : 01011010".
    auto printBytes = [](const char *title, const std::uint8_t *bytes, int count) {
        std::printf("%s\n", title);
        for (int i = 0; i < count; ++i) {
            std::printf("%02X : ", bytes[i]);
            printByteBits(bytes[i]);
            std::printf("\n");
        }
    };
    printBytes("K: ", keySet.k, 8);
    std::printf("\n");
    printBytes("C: ", keySet.c, 4);
    std::printf("\n");
    printBytes("D: ", keySet.d, 4);
    std::printf("\n");
}

TripleDesCipher::TripleDesCipher() = default;

TripleDesCipher::TripleDesCipher(const QByteArray &key1, const QByteArray &key2,
                                 const QByteArray &key3)
{
    setKeys(key1, key2, key3);
}

TripleDesCipher::~TripleDesCipher() = default;

void TripleDesCipher::setKeys(const QByteArray &key1, const QByteArray &key2,
                              const QByteArray &key3)
{
    // An empty key leaves its stage without a schedule, and that stage then passes blocks through
    // unchanged.
    key1_.setKey(key1);
    key2_.setKey(key2);
    key3_.setKey(key3);
}

void TripleDesCipher::cryptBlockEde(const QByteArray &in, QByteArray &out, int mode) const
{
    QByteArray a, b;
    // With three equal keys the first two stages cancel out and the result is that of single DES.
    // The other branch undoes the stages from last to first, each in the opposite mode.
    if (mode == DesCipher::Encrypt) {
        key1_.crypt(in, a, DesCipher::Encrypt);
        key2_.crypt(a, b, DesCipher::Decrypt);
        key3_.crypt(b, out, DesCipher::Encrypt);
    } else {
        key3_.crypt(in, a, DesCipher::Decrypt);
        key2_.crypt(a, b, DesCipher::Encrypt);
        key1_.crypt(b, out, DesCipher::Decrypt);
    }
}

void TripleDesCipher::cryptBlockEee(const QByteArray &in, QByteArray &out, int mode) const
{
    QByteArray a, b;
    if (mode == DesCipher::Encrypt) {
        key1_.crypt(in, a, DesCipher::Encrypt);
        key2_.crypt(a, b, DesCipher::Encrypt);
        key3_.crypt(b, out, DesCipher::Encrypt);
    } else {
        // The stage applied last is undone first, so the keys run 3, 2, 1.
        key3_.crypt(in, a, DesCipher::Decrypt);
        key2_.crypt(a, b, DesCipher::Decrypt);
        key1_.crypt(b, out, DesCipher::Decrypt);
    }
}

// One loop serves both stage orders; the member function passed as block handles a single 8-byte
// chunk.
template<typename BlockFunction>
void TripleDesCipher::cryptBlocks(const QByteArray &in, QByteArray &out, int mode,
                                  BlockFunction block) const
{
    // out is emptied before in is read, so the two must be different arrays. An empty input gives
    // an empty output.
    out.clear();
    for (qsizetype offset = 0; offset < in.size(); offset += DesCipher::BLOCK_SIZE) {
        QByteArray chunk = in.mid(offset, DesCipher::BLOCK_SIZE);
        const int missing = DesCipher::BLOCK_SIZE - int(chunk.size());
        // For 13 bytes the second chunk holds 5, so three bytes of value 3 are added. This happens
        // in either mode, and the output length is always a multiple of 8.
        if (missing > 0)
            chunk.append(missing, static_cast<char>(missing));
        QByteArray result;
        (this->*block)(chunk, result, mode);
        out.append(result);
    }
}

void TripleDesCipher::cryptEde(const QByteArray &in, QByteArray &out, int mode) const
{
    cryptBlocks(in, out, mode, &TripleDesCipher::cryptBlockEde);
}

void TripleDesCipher::cryptEee(const QByteArray &in, QByteArray &out, int mode) const
{
    cryptBlocks(in, out, mode, &TripleDesCipher::cryptBlockEee);
}
