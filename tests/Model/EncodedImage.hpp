#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <string>

namespace lyrelle::test {

// The bytes of an image of one colour in `format` ("PNG", "JPG"), as a file or the server holds it.
inline std::string encodedImage(const QColor& colour, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

} // namespace lyrelle::test
