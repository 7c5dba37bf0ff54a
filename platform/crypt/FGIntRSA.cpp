#include "FGIntRSA.h"

// The bit strings are never built: a bit string is held as a number and its width in bits,
// which gives the same bytes for the same leading-zero rules.

namespace {

struct Bits
{
    mpz_class value;
    size_t width = 0;

    void append(const mpz_class &part, size_t partWidth)
    {
        mpz_mul_2exp(value.get_mpz_t(), value.get_mpz_t(), partWidth);
        value += part;
        width += partWidth;
    }
    // Bit at position i of the text, 0 being the first (most significant) character.
    bool at(size_t i) const { return mpz_tstbit(value.get_mpz_t(), width - 1 - i); }
    // The block of blockWidth bits that starts at position i.
    mpz_class block(size_t i, size_t blockWidth) const
    {
        mpz_class result;
        mpz_fdiv_q_2exp(result.get_mpz_t(), value.get_mpz_t(), width - i - blockWidth);
        mpz_fdiv_r_2exp(result.get_mpz_t(), result.get_mpz_t(), blockWidth);
        return result;
    }
};

size_t bitLength(const mpz_class &n)
{
    return n == 0 ? 0 : mpz_sizeinbase(n.get_mpz_t(), 2);
}

mpz_class fromBytes(const QByteArray &bytes)
{
    mpz_class n;
    if (!bytes.isEmpty())
        mpz_import(n.get_mpz_t(), size_t(bytes.size()), 1, 1, 1, 0, bytes.constData());
    return n;
}

// The bytes of a bit string of the given width, zeros put in front up to whole bytes.
QByteArray toBytes(const mpz_class &n, size_t width)
{
    QByteArray out(qsizetype((width + 7) / 8), '\0');
    size_t count = 0;
    QByteArray raw((bitLength(n) + 7) / 8, '\0');
    if (n != 0)
        mpz_export(raw.data(), &count, 1, 1, 1, 0, n.get_mpz_t());
    out.replace(out.size() - qsizetype(count), qsizetype(count), raw.constData(), qsizetype(count));
    return out;
}

size_t checkedModulusBits(const mpz_class &modulus)
{
    const size_t bits = bitLength(modulus);
    if (bits < 2)
        throw CryptError("The RSA modulus is too small");
    return bits;
}

mpz_class powMod(const mpz_class &base, const mpz_class &exponent, const mpz_class &modulus)
{
    mpz_class result;
    if (base != 0)
        mpz_powm(result.get_mpz_t(), base.get_mpz_t(), exponent.get_mpz_t(), modulus.get_mpz_t());
    return result;
}

size_t roundUp(size_t n, size_t multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

} // namespace

QByteArray RsaEncryptString(const QByteArray &plain, const mpz_class &exponent, const mpz_class &modulus)
{
    const size_t modBits = checkedModulusBits(modulus);
    const size_t blockBits = modBits - 1;

    Bits input;
    input.append(7, 3);
    input.append(fromBytes(plain), size_t(plain.size()) * 8);
    input.width = roundUp(input.width, blockBits); // zeros in front

    Bits output;
    for (size_t i = 0; i < input.width; i += blockBits)
        output.append(powMod(input.block(i, blockBits), exponent, modulus), modBits);

    // Leading zeros of the whole go, keeping at least one bit.
    return toBytes(output.value, std::max<size_t>(1, bitLength(output.value)));
}

QByteArray RsaDecryptString(const QByteArray &encrypted, const mpz_class &exponent, const mpz_class &modulus)
{
    const size_t modBits = checkedModulusBits(modulus);
    const size_t blockBits = modBits - 1;

    Bits input{fromBytes(encrypted), 0};
    input.width = roundUp(bitLength(input.value), modBits);

    Bits output;
    for (size_t i = 0; i < input.width; i += modBits) {
        const mpz_class m = powMod(input.block(i, modBits), exponent, modulus);
        output.append(m, std::max(blockBits, roundUp(bitLength(m), blockBits)));
    }

    // Skip to the marker "111", then past it.
    size_t start = 0;
    while (output.width - start > 3 && !(output.at(start) && output.at(start + 1) && output.at(start + 2)))
        ++start;
    const size_t rest = output.width - std::min(output.width, start + 3);
    mpz_class tail;
    mpz_fdiv_r_2exp(tail.get_mpz_t(), output.value.get_mpz_t(), rest);
    return toBytes(tail, rest);
}
