/*
 * Splits the command-line words into plain words and options, using the option table to tell which
 * options take the next word as their value, and formats the usage error shared by the commands.
 */
#include "cli/PositionalArgs.h"

#include "cli/CliIo.h"
#include "core/Translate.h"

QStringList TakePositionals(QStringList& aArgs, const std::vector<TCliOption>& aOptions)
{
    QStringList words, options;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString& arg = aArgs.at(i);
        // After "--" every remaining word is plain, even one that starts with "--".
        if (arg == u"--") {
            words += aArgs.mid(i + 1);
            break;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            words << arg;
            continue;
        }
        options << arg;
        // A "--name=value" word carries its own value. Otherwise a known option that takes a value
        // claims the next word, unless it is the last word; that case is left for TCliArgs to
        // report. An unknown --name stays among the options so that TCliArgs refuses it.
        if (arg.contains(u'='))
            continue;
        const QString name = arg.mid(2);
        for (const TCliOption& option : aOptions)
            if (option.ValueName && name == QLatin1String(option.Name) && i + 1 < aArgs.size()) {
                options << aArgs.at(++i);
                break;
            }
    }
    aArgs = options;
    return words;
}

int CommandUsageError(const char* aCommand, const QString& aMessage, QIODevice& aErr)
{
    const QString name = QString::fromLatin1(aCommand);
    WriteLine(aErr, Tr("tollmarsh-cli %1: %2\nTry 'tollmarsh-cli %1 --help'.").arg(name, aMessage));
    return ecUsage;
}
