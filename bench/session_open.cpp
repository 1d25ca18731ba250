// Cost of opening a clip with its description and look (the gyroscope mode has its own benchmark, gyro.cpp).
#include "session/session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <stdexcept>

using Clock = std::chrono::steady_clock;

namespace
{

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString makeClip(const QTemporaryDir& dir, const QString& name, const QStringList& options)
{
    const QString path = dir.filePath(name);
    QProcess make;
    make.start(BRAW_BUILD_DIR "/bin/brawclip", QStringList{"make", path, "--size", "64x36", "--frames", "2"} + options);
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        throw std::runtime_error("brawclip make failed: " + make.readAllStandardError().toStdString());
    return path;
}

// Mean milliseconds of one open (and destruction) of the clip under these settings.
double openCost(const QString& clip, const QString& settings, int rounds)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        Session session;
        session.open(clip, settings);
    }
    return millisecondsSince(start) / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    // The SDK is found beside this program, as beside brawhelper.
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    try {
        const QString plain = makeClip(dir, "plain.braw", {});
        const QByteArray curve = QJsonDocument(QJsonObject{{"mode", "video"}, {"contrast", 20}, {"recovery", true}})
                                     .toJson(QJsonDocument::Compact)
                                     .toBase64(QByteArray::Base64UrlEncoding);
        std::printf("open, camera mode:            %8.3f ms\n", openCost(plain, "camera", 200));
        std::printf("open, video mode, curve, hl:  %8.3f ms\n",
                    openCost(plain, "raw6:" + QString::fromLatin1(curve), 200));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
