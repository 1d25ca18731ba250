// brawclip: writes stand-in clips with a synthetic test chart and prints what a clip holds.
#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

#ifndef BRAW_VERSION
#define BRAW_VERSION ""
#endif

namespace
{

struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(const QStringList& args);
};

const Command kCommands[] = {
    {"make", "OUT.braw [options]", "write a clip of the synthetic test chart", brawclip::runMake},
    {"info", "[--verify] CLIP", "print a clip's description, duration, size and data rate", brawclip::runInfo},
};

QString commandTable()
{
    QString table = QStringLiteral("Commands:\n");
    for (const Command& command : kCommands)
        table += QStringLiteral("  %1 %2  %3\n")
                     .arg(QLatin1String(command.name))
                     .arg(QLatin1String(command.synopsis), -20)
                     .arg(QLatin1String(command.summary));
    return table + QStringLiteral("Each command takes --help for its options.");
}

// The options before the command; everything from the command's name on is left to the command.
QCommandLineParser& topLevel()
{
    static QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes clips in the SDK stand-in's own format and shows what a clip holds.\n\n") +
        commandTable());
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("make or info"),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    return parser;
}

void printHelp(QCommandLineParser& parser)
{
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: brawclip [--help | --version] COMMAND [ARGUMENTS]"));
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser& parser = topLevel();
    const QCommandLineOption help = brawclip::addHelp(parser);
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(version);
    if (!parser.parse(app.arguments()))
        return brawclip::fail(brawclip::parserError(parser) + QStringLiteral(" (see brawclip --help)"));
    if (parser.isSet(help)) {
        printHelp(parser);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("brawclip %s (Qt %s)\n", BRAW_VERSION, qVersion());
        return 0;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return brawclip::fail(QStringLiteral("a command is needed: make or info (see brawclip --help)"));
    const QString name = args.takeFirst();
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    return brawclip::fail(QStringLiteral("unknown command \"%1\" (see brawclip --help)").arg(name));
}
