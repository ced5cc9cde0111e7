/*
 * Implements the diff command, which compares two stored run files and reports what changed
 * between them. The plain words are split from the options first, and all usage checks run before
 * either run file is read: parse errors, help, the count of files, the encoding and the --out
 * target. Each of these fails through CommandUsageError with ecUsage. After that, CompareRunFiles
 * fills one TRunComparison. The CSV of changes is built from it when --out is given, and then the
 * printed summary. The exit code is ecFailed when anything changed, so a scheduled caller can test
 * it as a change monitor.
 */
#include "cli/DiffCommand.h"

#include "cli/CliLanguage.h"
#include "cli/PositionalArgs.h"
#include "cli/check/ReportTarget.h"
#include "compare/ChangesReport.h"
#include "core/Translate.h"

namespace {

// Each entry gives a name, a value name (nullptr for a flag) and help text. The same table goes to
// TakePositionals and TCliArgs, so the value after --out, --encoding or --lang is never taken as a
// run file name.
const std::vector<TCliOption> kOptions = {
    {"out", "FILE", "write the changes to FILE as CSV: URL;rule;old;new per change"},
    {"as-sets", nullptr, "compare each rule's values as sets: order and repeats ignored"},
    {"encoding", "NAME", "the CSV file's encoding: locale (default: the locale's code page),\n"
                         "utf-8, utf-8-bom, windows-1251 or windows-1252"},
    {"lang", "ru|en", "language of the summary, the captions and the messages\n"
                      "(default as for check)"},
};

// The exit-code numbers are filled in from the enum values rather than written in the text, so the
// help keeps matching the codes returned below.
QString Help()
{
    return QStringLiteral(
               "Usage: tollmarsh-cli diff OLD NEW [--out changes.csv] [--as-sets] [--encoding NAME]\n"
               "\n"
               "Compares two run files and prints a summary: values added, removed and changed,\n"
               "URLs whose status changed and URLs of one run only. With a scheduled check,\n"
               "it makes a change monitor: the exit code says whether anything changed.\n"
               "\n"
               "URLs are matched by address, not by number: the same text, except that the\n"
               "scheme and the host ignore letter case and a #fragment is ignored; an address\n"
               "listed twice is matched first with first, second with second. Rules are matched\n"
               "by name; a rule without a match in both runs at the same position counts as\n"
               "renamed; a rule of one run only counts as finding nothing in the other. Values\n"
               "are compared where both runs got the page (status 200): by position (the n-th\n"
               "value with the n-th), or with --as-sets as sets. The CSV file has a line per\n"
               "change: a value (old or new empty when added or removed), a status (the rule\n"
               "field holds the response-code caption), a URL of one run only (its status on\n"
               "its side).\n"
               "\n"
               "Options:\n")
           + TCliArgs::OptionsHelp(kOptions)
           + QStringLiteral(
               "\n"
               "Exit codes: %1 nothing changed; %2 something changed; %3 bad usage or a file that\n"
               "is not a readable run; %4 the changes could not be written.\n")
                 .arg(int(ecOk)).arg(int(ecFailed)).arg(int(ecUsage)).arg(int(ecWriteFailed));
}

}  // namespace

// Returns one of ecOk, ecFailed, ecUsage or ecWriteFailed, in the meanings listed by Help.
int RunDiffCommand(const QStringList& aArgs, TCliIo& aIo)
{
    // The language comes from the raw arguments and is applied before any parsing, so even the
    // messages of a failed parse come out in the chosen language.
    ApplyCliLanguage(LangOption(aArgs));
    QStringList args = aArgs;
    // TakePositionals works on the copy: for "OLD --out c.csv NEW" it returns [OLD, NEW] and
    // leaves [--out, c.csv] in args for TCliArgs.
    const QStringList words = TakePositionals(args, kOptions);
    const TCliArgs options(args, kOptions);
    if (!options.Ok())
        return CommandUsageError("diff", options.Error(), aIo.Err);
    // Help is tested only after a successful parse, so --help next to an unknown option still
    // gives the usage error.
    if (options.HelpRequested()) {
        WriteText(aIo.Out, Help());
        return ecOk;
    }
    // The file count is checked after help, so "diff --help" with no files prints the help.
    if (words.size() != 2)
        return CommandUsageError("diff", Tr("two run files are needed, OLD and NEW, not %1").arg(words.size()),
                                 aIo.Err);
    // The encoding keeps its default value unless --encoding is given and parses.
    TReportEncoding encoding;
    const QString encodingName = options.Value(QStringLiteral("encoding"));
    if (options.Has(QStringLiteral("encoding")) && !ParseReportEncoding(encodingName, encoding))
        return CommandUsageError(
            "diff", Tr("--encoding must be one of %1, not \"%2\"").arg(ReportEncodingNames().join(", "), encodingName),
            aIo.Err);
    const QString outFile = options.Value(QStringLiteral("out"));
    // An --out given with an empty value is refused here. Checking the target before the
    // comparison means a bad path fails without reading either run.
    if (options.Has(QStringLiteral("out"))) {
        const QString problem = outFile.isEmpty() ? Tr("an empty file name") : ReportTargetProblem(outFile);
        if (!problem.isEmpty())
            return CommandUsageError("diff", QStringLiteral("--out %1: %2").arg(outFile, problem), aIo.Err);
    }

    TRunComparison comparison;
    QString error;
    // A run file that cannot be read or compared counts as bad usage (ecUsage), as the help
    // states, rather than as a change.
    if (!CompareRunFiles(words.at(0), words.at(1), options.Has(QStringLiteral("as-sets")), comparison, error)) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli diff: ") + error);
        return ecUsage;
    }
    // The CSV is written before the summary is printed. If the write fails, no summary is printed
    // and the exit code is ecWriteFailed, even when the runs differ.
    if (!outFile.isEmpty() && !WriteReport(outFile, aIo.Out, ChangesCsvBytes(comparison, encoding), error)) {
        WriteLine(aIo.Err, Tr("tollmarsh-cli diff: the changes cannot be written to %1: %2").arg(outFile, error));
        return ecWriteFailed;
    }
    WriteText(aIo.Out, ChangesSummary(comparison));
    return comparison.AnyChange() ? ecFailed : ecOk;
}
