#pragma once

// The block format done literally on texts of "0" and "1", to check the number-based code against.

#include <QByteArray>

#include <gmpxx.h>

#include <string>

namespace bitstring {

std::string bytesToBits(const QByteArray &bytes);
QByteArray bitsToBytes(std::string bits);

// The output bits of the encryption before the leading zeros of the whole are dropped.
std::string encryptBlocks(const QByteArray &plain, const mpz_class &e, const mpz_class &n);
QByteArray encrypt(const QByteArray &plain, const mpz_class &e, const mpz_class &n);
QByteArray decrypt(const QByteArray &encrypted, const mpz_class &d, const mpz_class &n);

} // namespace bitstring
