#include "AnsiCodePage.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace morvane::db {
namespace {

// Bytes 0x80-0xFF; 0x98 has no letter and maps to the control character of the same number.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Every byte to its character.
struct ForwardTable
{
    char16_t chars[256] = {};
    constexpr ForwardTable()
    {
        for (int b = 0; b < 0x80; ++b)
            chars[b] = char16_t(b);
        for (int i = 0; i < 128; ++i)
            chars[0x80 + i] = kHigh[i];
    }
};

// Every character of the basic plane to its byte; 0 for one the code page lacks, so U+0000 (the
// only character of byte 0) is told apart by the caller.
struct ReverseTable
{
    char bytes[0x10000] = {};
    constexpr ReverseTable()
    {
        for (int c = 1; c < 0x80; ++c)
            bytes[c] = char(c);
        for (int i = 0; i < 128; ++i)
            bytes[kHigh[i]] = char(0x80 + i);
    }
};

constexpr ForwardTable kForward;
constexpr ReverseTable kReverse;

// Runs of ASCII and of the basic Cyrillic letters U+0410-U+044F (bytes 0xC0-0xFF) map by an offset,
// sixteen characters at a time; the other characters of a run go through the tables.
constexpr int kRun = 16;

#ifdef __SSE2__
// Converts the run by the offset; returns a bit for each character it could not convert.
unsigned convertRun(const char16_t *from, char *to)
{
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const auto below = [&](__m128i v, short limit) { // unsigned v < limit
        return _mm_cmplt_epi16(_mm_xor_si128(v, flip), _mm_set1_epi16(short(limit ^ 0x8000)));
    };
    __m128i halves[2], ok[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 8 * h));
        const __m128i ascii = below(v, 0x80);
        const __m128i letter = below(_mm_sub_epi16(v, _mm_set1_epi16(0x0410)), 0x40);
        ok[h] = _mm_or_si128(ascii, letter);
        halves[h] = _mm_sub_epi16(v, _mm_andnot_si128(ascii, _mm_set1_epi16(0x0350)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_packus_epi16(halves[0], halves[1]));
    return ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(ok[0], ok[1]))) & 0xFFFF;
}

// The other way; returns a bit for each byte of 0x80-0xBF, which it leaves to the table.
unsigned widenRun(const unsigned char *from, char16_t *to)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_cmplt_epi8(v, zero);
    const __m128i offset = _mm_set1_epi16(0x0350);
    const __m128i lo =
        _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_and_si128(_mm_unpacklo_epi8(high, high), offset));
    const __m128i hi =
        _mm_add_epi16(_mm_unpackhi_epi8(v, zero), _mm_and_si128(_mm_unpackhi_epi8(high, high), offset));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), hi);
    // As signed bytes, ASCII is 0..127 and the letters -64..-1.
    return ~unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)))) & 0xFFFF;
}
#else
unsigned convertRun(const char16_t *from, char *to)
{
    unsigned rest = 0;
    for (int k = 0; k < kRun; ++k) {
        if (from[k] < 0x80)
            to[k] = char(from[k]);
        else if (from[k] >= 0x0410 && from[k] < 0x0450)
            to[k] = char(from[k] - 0x0350);
        else
            rest |= 1u << k;
    }
    return rest;
}

unsigned widenRun(const unsigned char *from, char16_t *to)
{
    unsigned rest = 0;
    for (int k = 0; k < kRun; ++k) {
        if (from[k] < 0x80 || from[k] >= 0xC0)
            to[k] = char16_t(from[k] < 0x80 ? from[k] : from[k] + 0x0350);
        else
            rest |= 1u << k;
    }
    return rest;
}
#endif

// One character through the table: '?' for one the code page lacks.
char ansiOf(char16_t c)
{
    const char b = kReverse.bytes[c];
    return b != 0 || c == 0 ? b : '?';
}

} // namespace

qsizetype toAnsi(QStringView text, char *out)
{
    char *to = out;
    const char16_t *from = text.utf16();
    const char16_t *end = from + text.size();
    while (from != end) {
        if (end - from >= kRun) {
            const unsigned rest = convertRun(from, to);
            bool surrogate = false;
            for (unsigned bits = rest; bits != 0; bits &= bits - 1)
                surrogate |= QChar::isSurrogate(from[std::countr_zero(bits)]);
            if (!surrogate) {
                for (unsigned bits = rest; bits != 0; bits &= bits - 1) {
                    const int k = std::countr_zero(bits);
                    to[k] = ansiOf(from[k]);
                }
                from += kRun;
                to += kRun;
                continue;
            }
        }
        // A pair of surrogates becomes one '?', so this run's length changes: one at a time.
        const char16_t *stop = from + std::min<qsizetype>(kRun, end - from);
        while (from < stop) {
            const char16_t c = *from++;
            *to++ = ansiOf(c);
            if (QChar::isHighSurrogate(c) && from != end && QChar::isLowSurrogate(*from))
                ++from;
        }
    }
    return to - out;
}

QByteArray toAnsi(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(toAnsi(text, out.data()));
    return out;
}

QString fromAnsi(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; n - i >= kRun; i += kRun)
        for (unsigned rest = widenRun(from + i, to + i); rest != 0; rest &= rest - 1) {
            const int k = std::countr_zero(rest);
            to[i + k] = kForward.chars[from[i + k]];
        }
    for (; i < n; ++i)
        to[i] = kForward.chars[from[i]];
    return out;
}

} // namespace morvane::db
