// Qt's own ways of saving a picture, for tests that hold the helper's saves against them: "image" saves with
// QImage::save, "savefile" through a QSaveFile that may write in place. Exit status 0 when the picture was saved.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "image") == 0)
        return picture.save(path, "png") ? 0 : 1;
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QImageWriter writer(&file, "png");
    return writer.write(picture) && file.commit() ? 0 : 1;
}
