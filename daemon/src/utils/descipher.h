#ifndef DESCIPHER_H
#define DESCIPHER_H

#include <QByteArray>

#include <cstdint>
#include <memory>

// One step of the DES key schedule. Set 0 holds the key after permuted choice 1 in k (56 bits
// from the top bit of byte 0) and its halves c and d (28 bits each from the top bit of byte 0);
// sets 1 to 16 hold the rotated halves and the round's 48-bit sub-key in k.
struct DesKeySet
{
    std::uint8_t k[8];
    std::uint8_t c[4];
    std::uint8_t d[4];
};

// The DES block cipher of FIPS 46-3 with one key. Blocks and keys are 8 bytes; bit 1 is the top
// bit of byte 0. The parity bit of each key byte is ignored, and so are key bytes past the
// eighth; a shorter key is filled up with zero bytes.
class DesCipher
{
public:
    enum Mode {
        Decrypt = 0,
        Encrypt = 1
    };
    static constexpr int BLOCK_SIZE = 8;
    static constexpr int KEY_SET_COUNT = 17;

    DesCipher();
    explicit DesCipher(const QByteArray &key);
    DesCipher(DesCipher &&other) noexcept;
    DesCipher &operator=(DesCipher &&other) noexcept;
    ~DesCipher();

    bool hasKey() const { return schedule_ != nullptr; }
    // An empty key removes the key.
    void setKey(const QByteArray &key);
    // One block: a non-zero mode encrypts, 0 decrypts. Without a key out is a copy of in. With
    // a key out is 8 bytes: the first 8 bytes of in (filled up with zero bytes when shorter).
    void crypt(const QByteArray &in, QByteArray &out, int mode) const;
    // With an empty key out is a copy of in and the current key stays.
    void setKeyAndCrypt(const QByteArray &key, const QByteArray &in, QByteArray &out, int mode);

    static void keySchedule(const std::uint8_t key[8], DesKeySet schedule[KEY_SET_COUNT]);
    static void processBlock(const std::uint8_t in[8], std::uint8_t out[8],
                             const DesKeySet schedule[KEY_SET_COUNT], int mode);
    // Eight bytes from the system's secure random source.
    static void generateKey(std::uint8_t key[8]);
    static void printKeySet(DesKeySet keySet);
    static void printByteBits(std::uint8_t byte);

private:
    struct ScheduleDeleter
    {
        void operator()(DesKeySet *schedule) const;
    };
    std::unique_ptr<DesKeySet[], ScheduleDeleter> schedule_;
};

// Triple DES with three keys, block by block (no chaining). EDE is the order of the
// triple-DES standard; EEE enciphers three times.
class TripleDesCipher
{
public:
    TripleDesCipher();
    TripleDesCipher(const QByteArray &key1, const QByteArray &key2, const QByteArray &key3);
    ~TripleDesCipher();

    void setKeys(const QByteArray &key1, const QByteArray &key2, const QByteArray &key3);

    // Mode 1 encrypts (E1 D2 E3); any other decrypts (D3 E2 D1).
    void cryptBlockEde(const QByteArray &in, QByteArray &out, int mode) const;
    // Mode 1 encrypts (E1 E2 E3); any other decrypts (D3 D2 D1).
    void cryptBlockEee(const QByteArray &in, QByteArray &out, int mode) const;

    // A whole byte array. A last block of n < 8 bytes is filled up with 8 - n bytes of value
    // 8 - n; an array whose length is a multiple of 8 gets no extra block. Decryption leaves
    // the filling in its output.
    void cryptEde(const QByteArray &in, QByteArray &out, int mode) const;
    void cryptEee(const QByteArray &in, QByteArray &out, int mode) const;

private:
    template<typename BlockFunction>
    void cryptBlocks(const QByteArray &in, QByteArray &out, int mode, BlockFunction block) const;

    DesCipher key1_;
    DesCipher key2_;
    DesCipher key3_;
};

#endif // DESCIPHER_H
