/*
 * Does RSA on strings of '0' and '1', so that padding, cutting and joining are plain text work,
 * with GMP supplying the numbers. Encryption puts a marker before the bits, cuts them into blocks
 * and raises each to the power; decryption runs the same path backwards. The two agree through the
 * modulus, which sets both block lengths.
 */
#include "BitStringRsa.h"

namespace bitstring {

namespace {

std::string numberToBits(const mpz_class &n)
{
    return n.get_str(2);
}

mpz_class bitsToNumber(const std::string &bits)
{
    const auto first = bits.find_first_not_of('0');
    return first == std::string::npos ? mpz_class(0) : mpz_class(bits.substr(first), 2);
}

// Zeros go in front, so the value stays the same: 13 bits padded to a multiple of 8 get 3 zeros,
// while 16 bits or none get nothing.
void padToMultiple(std::string &bits, size_t multiple)
{
    bits.insert(0, (multiple - bits.size() % multiple) % multiple, '0');
}

std::string dropLeadingZerosKeepOne(const std::string &bits)
{
    const auto first = bits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : bits.substr(first);
}

size_t modbitsOf(const mpz_class &n)
{
    return numberToBits(n).size();
}

mpz_class powm(const mpz_class &b, const mpz_class &e, const mpz_class &n)
{
    mpz_class r;
    mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
    return r;
}

} // namespace

std::string bytesToBits(const QByteArray &bytes)
{
    std::string bits;
    for (const char c : bytes)
        for (int i = 7; i >= 0; --i)
            bits += (static_cast<unsigned char>(c) >> i) & 1 ? '1' : '0';
    return bits;
}

QByteArray bitsToBytes(std::string bits)
{
    padToMultiple(bits, 8);
    QByteArray bytes;
    for (size_t i = 0; i < bits.size(); i += 8)
        bytes += char(std::stoi(bits.substr(i, 8), nullptr, 2));
    return bytes;
}

std::string encryptBlocks(const QByteArray &plain, const mpz_class &e, const mpz_class &n)
{
    // A block one bit shorter than the modulus is below it as a number, so the power can be
    // undone. For n = 3233, modbits is 12 and k is 11.
    const size_t modbits = modbitsOf(n), k = modbits - 1;
    // The marker keeps the text's own leading zeros apart from the padding: "a" becomes
    // 11101100001.
    std::string b = "111" + bytesToBits(plain);
    padToMultiple(b, k);
    std::string out;
    for (size_t i = 0; i < b.size(); i += k) {
        const std::string block = dropLeadingZerosKeepOne(b.substr(i, k));
        std::string c = block == "0" ? "0" : numberToBits(powm(bitsToNumber(block), e, n));
        padToMultiple(c, modbits);
        out += c;
    }
    return out;
}

QByteArray encrypt(const QByteArray &plain, const mpz_class &e, const mpz_class &n)
{
    return bitsToBytes(dropLeadingZerosKeepOne(encryptBlocks(plain, e, n)));
}

QByteArray decrypt(const QByteArray &encrypted, const mpz_class &d, const mpz_class &n)
{
    const size_t modbits = modbitsOf(n), k = modbits - 1;
    std::string bits = bytesToBits(encrypted);
    // encrypt dropped the zeros in front of the whole, so padding from the left finds the block
    // borders again. Input of zeros alone becomes empty.
    bits.erase(0, std::min(bits.find_first_not_of('0'), bits.size()));
    padToMultiple(bits, modbits);
    std::string out;
    for (size_t i = 0; i < bits.size(); i += modbits) {
        const std::string block = dropLeadingZerosKeepOne(bits.substr(i, modbits));
        std::string m = block == "0" ? "0" : numberToBits(powm(bitsToNumber(block), d, n));
        // Damaged input can give a number of full modbits length, which is padded to 2k bits and
        // not cut.
        padToMultiple(m, k);
        out += m;
    }
    // Strips the padding down to the marker. Without a marker three bits or fewer remain, and the
    // result is empty.
    while (!(out.rfind("111", 0) == 0 || out.size() <= 3))
        out.erase(0, 1);
    out.erase(0, std::min<size_t>(3, out.size()));
    return bitsToBytes(out);
}

} // namespace bitstring
