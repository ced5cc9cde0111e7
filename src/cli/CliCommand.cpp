/*
 * Dispatches the command-line program's arguments to a table of commands and builds its help
 * texts. RunCli handles no arguments, --help, -h, a bare help, --version, and "help NAME", which
 * it turns into NAME --help. Otherwise it finds the command whose Name equals the first argument
 * and runs it with the remaining arguments and the same I/O. Lists asked for go to aIo.Out and
 * usage errors to aIo.Err; the returned value is the exit code.
 */
#include "cli/CliCommand.h"

#include "sandbox/HelperLimits.h"

#include "analysis/AnalysisBudget.h"
#include "net/RequestOptions.h"
#include "core/Translate.h"

#include <QCoreApplication>

void WriteText(QIODevice& aDevice, const QString& aText)
{
    aDevice.write(aText.toUtf8());
}

void WriteLine(QIODevice& aDevice, const QString& aText)
{
    WriteText(aDevice, aText + u'\n');
}

namespace {

const QString kProgram = QStringLiteral("tollmarsh-cli");

// Names are padded to the longest one so the summaries line up in one column. Each arg call fills
// every %1 in the examples with the program name.
QString CommandList(std::span<const TCliCommand> aCommands)
{
    QString text = QStringLiteral("Usage: %1 COMMAND [OPTIONS]\n\nCommands:\n").arg(kProgram);
    qsizetype width = 0;
    for (const TCliCommand& command : aCommands)
        width = std::max(width, qsizetype(qstrlen(command.Name)));
    for (const TCliCommand& command : aCommands) {
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(command.Name).leftJustified(width),
                         QString::fromUtf8(command.Summary));
    }
    text += QStringLiteral("\nExamples:\n"
                           "  %1 check --urls urls.txt --rule 'css,name=Title:h1' --out report.csv\n"
                           "  %1 query --type xpath --query '//title' --url https://example.com/\n")
                .arg(kProgram);
    // The chained arg calls fill %1 to %6 in order. The exit codes come from the enum values, so
    // the text follows any change to them.
    text += QStringLiteral("\n\"%1 COMMAND --help\" describes the options of a command; the rule-set file\n"
                           "and the --rule syntax are described in docs/rule-sets.md.\n"
                           "Exit codes: %2 success, %3 the work failed (a URL or the rule) or, for diff, something\n"
                           "changed, %4 bad usage or input, %5 the results could not be written, %6 cancelled\n"
                           "with Ctrl+C.\n")
                .arg(kProgram)
                .arg(int(ecOk)).arg(int(ecFailed)).arg(int(ecUsage)).arg(int(ecWriteFailed)).arg(int(ecCancelled));
    return text;
}

// Searches in order for an exact, case-sensitive match. With duplicate names the first one wins,
// and null means no command matched.
const TCliCommand* FindCommand(std::span<const TCliCommand> aCommands, const QString& aName)
{
    for (const TCliCommand& command : aCommands) {
        if (aName == QLatin1String(command.Name))
            return &command;
    }
    return nullptr;
}

}  // namespace

int RunCli(const QStringList& aArgs, std::span<const TCliCommand> aCommands, TCliIo& aIo)
{
    // No arguments is a usage error, so the list goes to the error stream. Asking for help prints
    // the same list to Out and succeeds.
    if (aArgs.isEmpty()) {
        WriteText(aIo.Err, CommandList(aCommands));
        return ecUsage;
    }
    const QString& first = aArgs.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")
        || (first == QLatin1String("help") && aArgs.size() == 1)) {
        WriteText(aIo.Out, CommandList(aCommands));
        return ecOk;
    }
    if (first == QLatin1String("--version")) {
        WriteLine(aIo.Out, kProgram + u' ' + QCoreApplication::applicationVersion());
        return ecOk;
    }
    QString name = first;
    QStringList rest = aArgs.mid(1);
    if (first == QLatin1String("help")) {
        // at(1) exists because a bare help was handled above. Any words after the name are dropped
        // in favour of a single --help.
        name = aArgs.at(1);
        rest = {QStringLiteral("--help")};
    }
    const TCliCommand* command = FindCommand(aCommands, name);
    if (!command) {
        WriteLine(aIo.Err, Tr("%1: unknown command \"%2\"; \"%1 --help\" lists the commands")
                               .arg(kProgram, name));
        return ecUsage;
    }
    return command->Run(rest, aIo);
}

// bCheck picks the text for the check command; the other text covers applying a rule to one page.
// QString::arg fills the lowest-numbered placeholder first, so the fifth to eighth calls fill %5
// to %8 wherever they sit. For example, 5000 / 1000 gives 5 s, and each >> 20 turns bytes into
// whole MiB, rounded down.
QString ExitCodesHelp(bool bCheck)
{
    if (bCheck) {
        return QStringLiteral("Exit codes: %1 every URL answered 200; %2 the run completed, some URLs failed;\n"
                              "%3 bad usage or input (nothing is fetched); %4 the report could not be\n"
                              "written; %5 cancelled with Ctrl+C (the report holds the URLs finished so far).\n")
            .arg(int(ecOk)).arg(int(ecFailed)).arg(int(ecUsage)).arg(int(ecWriteFailed)).arg(int(ecCancelled));
    }
    return QStringLiteral("Exit codes: %1 the rule was applied (even with no values); %2 the rule cannot be\n"
                          "applied to this page (the query library failed, a regular expression exceeded\n"
                          "its search limits, the rule used more than its %5 s of processor time, its\n"
                          "values took more than %8 MB, or the helper process that analyses the page\n"
                          "crashed or used more than %7 MB of memory) or the page could not be fetched;\n"
                          "%3 bad usage, an unreadable page, a page over %6 MiB or an invalid query; %4\n"
                          "the values could not be written.\n")
        .arg(int(ecOk)).arg(int(ecFailed)).arg(int(ecUsage)).arg(int(ecWriteFailed))
        .arg(kRuleTimeBudgetMs / 1000).arg(kMaxBodyBytes >> 20).arg(kHelperMemoryLimitBytes >> 20)
        .arg(kMaxPageValueBytes >> 20);
}
