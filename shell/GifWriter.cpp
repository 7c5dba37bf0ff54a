/*
 * Encodes a picture as GIF in memory with giflib. The pixels are split into three colour planes,
 * reduced to a palette with one index per pixel, and the indexes are then written row by row. The
 * output array is assigned only after the file has been closed without error, so on failure it
 * keeps its old content.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <vector>

namespace {

// giflib's write callback; UserData is the QByteArray passed to EGifOpen. Returning less than
// length would count as a write error.
int appendBytes(GifFileType *file, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(file->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

QString gifError(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code);
}

} // namespace

bool EncodeGif(const QImage &image, QByteArray *out, QString *error)
{
    // GIF stores width and height in 16 bits, so 65535 is the largest size.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535) {
        *error = QStringLiteral("The picture cannot be written as GIF (size %1x%2)")
                     .arg(image.width())
                     .arg(image.height());
        return false;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indexes(pixels);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one at a time because QImage pads them to a multiple of 4 bytes: 5
        // pixels take 15 bytes but occupy 16.
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            red[i] = line[3 * x];
            green[i] = line[3 * x + 1];
            blue[i] = line[3 * x + 2];
        }
    }
    int mapSize = 256;
    std::vector<GifColorType> colours(256);
    if (GifQuantizeBuffer(width, height, &mapSize, red.data(), green.data(), blue.data(), indexes.data(),
                          colours.data()) != GIF_OK) {
        *error = QStringLiteral("The picture's colours cannot be reduced for GIF");
        return false;
    }
    // A map's size must be a power of two, so 256 entries are passed even if fewer colours were
    // found; the map holds its own copy.
    ColorMapObject *map = GifMakeMapObject(256, colours.data());
    if (!map) {
        *error = QStringLiteral("Out of memory for the GIF colour map");
        return false;
    }

    QByteArray bytes;
    int code = 0;
    GifFileType *file = EGifOpen(&bytes, appendBytes, &code);
    if (!file) {
        GifFreeMapObject(map);
        *error = gifError(code);
        return false;
    }
    // Must come before the screen description, which writes the version into the header.
    EGifSetGifVersion(file, true);
    bool ok = EGifPutScreenDesc(file, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(file, indexes.data() + std::size_t(y) * width, width) == GIF_OK;
    if (!ok)
        code = file->Error;
    // Closing frees the file in every case.
    int closeCode = 0;
    // Closing writes the end of the file and can fail too, but its error counts only if nothing
    // failed earlier.
    if (EGifCloseFile(file, &closeCode) != GIF_OK && ok) {
        ok = false;
        code = closeCode;
    }
    GifFreeMapObject(map);
    if (!ok) {
        *error = gifError(code);
        return false;
    }
    *out = bytes;
    return true;
}
