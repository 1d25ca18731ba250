// What the brawclip commands share: error output and the parsing of a command's options.
#include "brawclip/commands.h"

#include <cstdio>

namespace brawclip
{

namespace
{

int report(const QString& message, int status)
{
    std::fprintf(stderr, "brawclip: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

QCommandLineOption addHelp(QCommandLineParser& parser)
{
    // Not addHelpOption(): its --help-all about Qt's own options would be one more option to take care of.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    parser.addOption(help);
    return help;
}

QString parserError(const QCommandLineParser& parser)
{
    QString text = parser.errorText();
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

int fail(const QString& message)
{
    return report(message, kFailed);
}

int refuse(const QString& message)
{
    return report(message, kRefused);
}

std::optional<int> parseCommand(QCommandLineParser& parser, const QString& command, const QString& synopsis,
                                const QStringList& args)
{
    const QCommandLineOption help = addHelp(parser);
    if (!parser.parse(QStringList{QStringLiteral("brawclip")} + args))
        return fail(QStringLiteral("%1 (see brawclip %2 --help)").arg(parserError(parser), command));
    if (!parser.isSet(help))
        return std::nullopt;
    // The parser's own usage line names the program by the path it was started from and knows no commands.
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: brawclip %1 %2").arg(command, synopsis));
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace brawclip
