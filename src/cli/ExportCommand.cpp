/*
 * Implements the export command, which writes the report of one stored run in the format the
 * options choose. The raw option values are gathered into a TReportChoice and resolved by
 * ResolveReportChoice. Then the destination is checked, both for a binary report to a terminal and
 * for the --out path. All of this happens before StoredRunReport loads the run, so bad usage never
 * reads the file. The bytes come from ReportBytes and go out through WriteReport. A run that did
 * not finish is still exported, but it gets a warning on standard error and ecFailed.
 */
#include "cli/ExportCommand.h"

#include "cli/CliLanguage.h"
#include "cli/PositionalArgs.h"
#include "cli/ReportChoice.h"
#include "cli/check/ReportTarget.h"
#include "core/Translate.h"
#include "runs/StoredRunReport.h"

namespace {

// The --format and --no-footer help texts come from ReportChoice, so they stay the same for every
// command that uses it.
const std::vector<TCliOption> kOptions = {
    {"out", "FILE", "write the report to FILE (default: standard output); a FIFO or device\n"
                    "is written to, not replaced; a failed write keeps the previous file"},
    {"format", "NAME", FormatOptionHelp},
    {"encoding", "NAME", "CSV only: locale (default: the locale's code page), utf-8, utf-8-bom,\n"
                         "windows-1251 or windows-1252"},
    {"no-footer", nullptr, NoFooterOptionHelp},
    {"reason-column", nullptr, "add a last column with each failed URL's reason"},
    {"lang", "ru|en", "language of the report's captions, its footer and the messages\n"
                      "(default as for check)"},
};

QString Help()
{
    return QStringLiteral(
               "Usage: tollmarsh-cli export RUNFILE [--out FILE] [--format csv|xlsx|jsonl]\n"
               "                                    [--encoding NAME] [--no-footer] [--reason-column]\n"
               "\n"
               "Writes the report of a stored run (a file of the folder \"runs\", see\n"
               "\"tollmarsh-cli runs\") as the window's export writes it once the run is opened:\n"
               "the same rows, result columns and footer as at the end of that run. A run that\n"
               "did not finish (cancelled, interrupted or still going on) is exported with the\n"
               "rows of the URLs that have their result, and a warning on standard error says\n"
               "how many of its URLs they are.\n"
               "\n"
               "Options:\n")
           + TCliArgs::OptionsHelp(kOptions)
           + QStringLiteral(
               "\n"
               "Exit codes: %1 the report of a finished run was written; %2 the report was\n"
               "written, but the run did not finish (it holds the finished URLs only); %3 bad\n"
               "usage or a file that is not a readable run; %4 the report could not be written.\n")
                 .arg(int(ecOk)).arg(int(ecFailed)).arg(int(ecUsage)).arg(int(ecWriteFailed));
}

}  // namespace

// Returns ecOk for a finished run written, ecFailed for an unfinished run written, ecUsage for bad
// usage or an unreadable run, and ecWriteFailed when the report cannot be written.
int RunExportCommand(const QStringList& aArgs, TCliIo& aIo)
{
    ApplyCliLanguage(LangOption(aArgs));
    QStringList args = aArgs;
    const QStringList words = TakePositionals(args, kOptions);
    const TCliArgs options(args, kOptions);
    if (!options.Ok())
        return CommandUsageError("export", options.Error(), aIo.Err);
    if (options.HelpRequested()) {
        WriteText(aIo.Out, Help());
        return ecOk;
    }
    if (words.size() != 1)
        return CommandUsageError("export", Tr("one run file is needed, not %1").arg(words.size()), aIo.Err);

    const QString outFile = options.Value(QStringLiteral("out"));
    // An option that was not given contributes an empty string or false. An empty format then lets
    // ResolveReportChoice infer the format from the --out name.
    const TReportChoice choice{options.Value(QStringLiteral("format")), options.Value(QStringLiteral("encoding")),
                               options.Has(QStringLiteral("no-footer")), options.Has(QStringLiteral("reason-column")),
                               outFile};
    TReportOptions report;
    QString choiceError;
    if (!ResolveReportChoice(choice, report, choiceError))
        return CommandUsageError("export", choiceError, aIo.Err);
    // This catches an xlsx report headed for a terminal when no --out is given.
    const QString outputProblem = ReportOutputProblem(report, outFile, aIo.Out);
    if (!outputProblem.isEmpty())
        return CommandUsageError("export", outputProblem, aIo.Err);
    // The target is checked before the run is loaded, so a bad --out fails fast.
    const QString outProblem = ReportTargetProblem(outFile);
    if (!outProblem.isEmpty())
        return CommandUsageError("export", QStringLiteral("--out %1: %2").arg(outFile, outProblem), aIo.Err);

    TStoredRunReport stored;
    QString error;
    // The reason-column choice is passed to the loader so that the snapshot has the data that
    // column needs.
    if (!StoredRunReport(words.first(), report.ReasonColumn, stored, error)) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli export: ") + error);
        return ecUsage;
    }
    QByteArray bytes;
    // This name is used only in the messages, to say where the report went or failed to go.
    const QString place = outFile.isEmpty() ? Tr("standard output") : outFile;
    // If ReportBytes fails, the || short-circuits and WriteReport is never called. Either failure
    // leaves its text in error and ends with the same message and ecWriteFailed.
    if (!ReportBytes(stored.Snapshot, report, bytes, error) || !WriteReport(outFile, aIo.Out, bytes, error)) {
        WriteLine(aIo.Err, Tr("tollmarsh-cli export: the report cannot be written to %1: %2").arg(place, error));
        return ecWriteFailed;
    }
    if (stored.Complete)
        return ecOk;
    // For example, with 40 of 100 URLs done the warning says the report holds the 40 of 100 URLs,
    // and the command exits ecFailed although the file was written.
    WriteLine(aIo.Err, Tr("the run did not finish: the report in %1 holds the %2 of %3 URLs that have their result")
                           .arg(place)
                           .arg(stored.Finished)
                           .arg(stored.Total));
    return ecFailed;
}
