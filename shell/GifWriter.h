#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture as a GIF89a file: colours reduced to at most 256 by median cut. False with error
// set when the encoder fails.
bool EncodeGif(const QImage &image, QByteArray *out, QString *error);
