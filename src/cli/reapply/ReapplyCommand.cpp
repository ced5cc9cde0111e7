/*
 * Implements the reapply command by reusing check's option record and runner. ParseReapplyOptions
 * fills a TCheckOptions from reapply's own, smaller option table, and RunReapplyCommand hands it
 * to RunCheckedCommand under the name "reapply". The run file is a positional argument that must
 * come before any option. Rule and report options go through ReadRuleAndReportOptions, the same
 * reader check uses, so their meaning and errors match.
 */
#include "cli/reapply/ReapplyCommand.h"
#include "cli/ReportChoice.h"

#include "cli/CliArgs.h"
#include "cli/CliLanguage.h"
#include "cli/check/CheckCommand.h"
#include "cli/check/CheckOptions.h"
#include "core/Translate.h"

namespace {

const std::vector<TCliOption>& ReapplyOptionTable()
{
    // The table is built once and returned by reference, because both TCliArgs and OptionsHelp
    // read it; it has no fetching options, since the usage text states that the run's own threads
    // and settings are used.
    static const std::vector<TCliOption> options = {
        {"rules", "FILE", "rule-set file (default: Tollmarsh.json beside the program)"},
        {"set", "NAME", "rule set to use (default: the first set of the file)"},
        {"rule", "RULE", "a rule given on the command line instead of --rules, repeatable,\n"
                         "written as for check: TYPE[,name=NAME][,extract=MODE][,attr=ATTRIBUTE]:QUERY",
         true},
        {"out", "FILE", "write the report to FILE (default: standard output)"},
        {"format", "NAME", FormatOptionHelp},
        {"no-footer", nullptr, NoFooterOptionHelp},
        {"encoding", "NAME", "the CSV report's encoding, as for check (default: locale)"},
        {"reason-column", nullptr, "add a last report column with each failed URL's reason"},
        {"lang", "ru|en", "language of the report's captions, its footer and the messages"},
        {"quiet", nullptr, "no progress and no summary on standard error"},
        {"verbose", nullptr, "print the run's log lines on standard error"},
    };
    return options;
}

}  // namespace

bool ParseReapplyOptions(const QStringList& aArgs, TCheckOptions& aOptions, QString& aError)
{
    QStringList rest = aArgs;
    // For "reapply run.json --out r.csv" ReapplyFile becomes run.json; for "reapply --out r.csv
    // run.json" it stays empty, and run.json goes to TCliArgs with the options.
    if (!rest.isEmpty() && !rest.first().startsWith(u'-'))
        aOptions.ReapplyFile = rest.takeFirst();
    const TCliArgs args(rest, ReapplyOptionTable());
    if (!args.Ok()) {
        aError = args.Error();
        return false;
    }
    // Help is checked before the run file, so "reapply --help" prints the usage instead of an
    // error.
    aOptions.Help = args.HelpRequested();
    if (aOptions.Help)
        return true;
    if (aOptions.ReapplyFile.isEmpty()) {
        aError = Tr("the run file is required: tollmarsh-cli reapply RUNFILE ...");
        return false;
    }
    return ReadRuleAndReportOptions(args, aOptions, aError);
}

QString ReapplyUsageText()
{
    return QStringLiteral("Usage: tollmarsh-cli reapply RUNFILE (--rules FILE [--set NAME] | --rule RULE...)\n"
                          "                             [--out FILE] [--format csv|xlsx|jsonl] [--encoding NAME]\n"
                          "\n"
                          "Applies the rules again to the pages the run file RUNFILE keeps (a run made\n"
                          "with check --keep-pages, or in the window with the option to keep loaded\n"
                          "pages), without any request, with that run's threads and settings. The\n"
                          "result is a new run file beside RUNFILE and the report a check with these\n"
                          "rules would have written on the same pages. URLs that failed in that run keep\n"
                          "their failure; a URL whose page the file does not keep is left without a result.\n"
                          "\n"
                          "Options:\n")
           + TCliArgs::OptionsHelp(ReapplyOptionTable()) + QStringLiteral("\n") + ExitCodesHelp(true);
}

int RunReapplyCommand(const QStringList& aArgs, TCliIo& aIo)
{
    // The language is applied before parsing, so that parse errors already appear in the chosen
    // language.
    ApplyCliLanguage(LangOption(aArgs));
    TCheckOptions options;
    QString error;
    // A usage error goes to standard error with the hint and exits with ecUsage; help goes to
    // standard output with ecOk.
    if (!ParseReapplyOptions(aArgs, options, error)) {
        WriteLine(aIo.Err, Tr("tollmarsh-cli reapply: %1\nTry 'tollmarsh-cli reapply --help'.").arg(error));
        return ecUsage;
    }
    if (options.Help) {
        WriteText(aIo.Out, ReapplyUsageText());
        return ecOk;
    }
    return RunCheckedCommand("reapply", options, aIo);
}
