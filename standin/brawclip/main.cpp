// brawclip: writes stand-in clips with a synthetic test chart and prints what a clip holds.
#include "commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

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
    {"make", "OUT.braw [options]", "write a clip of the synthetic test chart or of a picture", brawclip::runMake},
    {"info", "[--verify] CLIP", "print a clip's description, duration, size and data rate", brawclip::runInfo},
    {"sheet", "OUT.png LABEL=PICTURE...", "lay pictures out in a grid, each labelled", brawclip::runSheet},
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

// A command that runs out of what the system gives (memory, threads) ends with a message and kFailed, never
// an abort. The message is written without building any text: there may be no memory left for it. Whatever
// the command wrote is its own to clean up as it unwinds.
int runCommand(const Command& command, const QStringList& args)
{
    try {
        return command.run(args);
    } catch (const std::bad_alloc&) {
        std::fputs("brawclip: out of memory\n", stderr);
    } catch (const std::system_error& error) {
        // A thread that could not start, above all: the process limit, or no room for its stack.
        std::fprintf(stderr, "brawclip: the system refused a resource: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brawclip: %s\n", error.what());
    }
    return brawclip::kFailed;
}

void printHelp(QCommandLineParser& parser)
{
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: brawclip [--help | --version] COMMAND [ARGUMENTS]"));
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

// Only sheet draws text, which needs Qt's fonts and so a GUI application; off screen unless told otherwise.
std::unique_ptr<QCoreApplication> application(int& argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "sheet") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char** argv)
{
    const std::unique_ptr<QCoreApplication> application_ = application(argc, argv);
    QCoreApplication& app = *application_;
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
            return runCommand(command, args);
    }
    return brawclip::fail(QStringLiteral("unknown command \"%1\" (see brawclip --help)").arg(name));
}
