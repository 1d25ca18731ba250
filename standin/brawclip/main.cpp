// brawclip: writes stand-in clips with a synthetic test chart and prints what a clip holds.
#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

const char kUsage[] =
    "usage: brawclip make OUT.braw [--size WxH] [--fps F] [--frames N] [--camera NAME] [--audio]\n"
    "                              [--gyro RATE:COUNT:SIZE] [--gamma NAME] [--gamut NAME] [--lut-mode NAME]\n"
    "                              [--gammas A,B,..] [--gamuts A,B,..] [--generation N]\n"
    "                              [--metadata KEY=VALUE]... [--description FILE.json]\n"
    "       brawclip info CLIP\n";

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
};

const Command kCommands[] = {
    {"make", brawclip::runMake},
    {"info", brawclip::runInfo},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const QString name = args.takeFirst();
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (name == command.name)
            return command.run(args);
    }
    std::fputs(kUsage, stderr);
    return brawclip::fail(QStringLiteral("unknown command \"%1\"").arg(name));
}
