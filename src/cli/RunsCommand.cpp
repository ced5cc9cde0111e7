/*
 * Implements the "runs" command, which lists the run files of one folder as a text table on
 * standard output. The language is applied first, then the positional folder word is separated
 * from the options and checked. Each entry from ListRunFiles becomes one row after a translated
 * header row, kept in the order the list gives. TableText then pads all rows together, so each
 * column is as wide as its widest cell, header included. Usage problems go to standard error with
 * ecUsage; a folder without run files prints a message on standard error and still returns ecOk.
 */
#include "cli/RunsCommand.h"

#include "cli/CliLanguage.h"
#include "cli/PositionalArgs.h"
#include "cli/check/BadInput.h"
#include "core/Translate.h"
#include "runs/RunFolder.h"
#include "runs/RunList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The command's only option. Both TakePositionals and TCliArgs read this table, and its entries
// are listed in the help through OptionsHelp.
const std::vector<TCliOption> kOptions = {
    {"lang", "ru|en", "language of the table and the messages (default as for check)"},
};

// The exit-code numbers are filled in from the enum values, so the text shows whatever ecOk,
// ecUsage and ecWriteFailed are set to.
QString Help()
{
    return QStringLiteral(
               "Usage: tollmarsh-cli runs [FOLDER]\n"
               "\n"
               "Lists the run files of FOLDER (default: the folder \"runs\" beside the program),\n"
               "newest first: when each run started, how it ended (finished, cancelled,\n"
               "interrupted, or in progress while a program writes it), its rule set, its URLs,\n"
               "the URLs that answered 200 (OK) and those that failed, the file's size with its\n"
               "write-ahead log, and the file's name. Only each run's summary is read. A file\n"
               "that is not a readable run is listed with the reason and left as it is.\n"
               "\n"
               "Options:\n")
           + TCliArgs::OptionsHelp(kOptions)
           + QStringLiteral(
               "\n"
               "Exit codes: %1 the list was printed (also when some files are unreadable or the\n"
               "folder has none); %2 bad usage or a folder that does not exist; %3 the list could\n"
               "not be written.\n")
                 .arg(int(ecOk)).arg(int(ecUsage)).arg(int(ecWriteFailed));
}

// Binary units with one decimal place. For example, 1023 gives "1023 B", 1536 gives 1536/1024 =
// "1.5 KiB", and 1048576 gives "1.0 MiB".
QString SizeText(qint64 aBytes)
{
    if (aBytes < 1024)
        return QStringLiteral("%1 B").arg(aBytes);
    if (aBytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(double(aBytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(aBytes) / (1024 * 1024), 0, 'f', 1);
}

// The value is read as milliseconds since the epoch and shown as local date and time to the
// second.
QString TimeText(TDateTime aTime)
{
    return QDateTime::fromMSecsSinceEpoch(aTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Columns padded to their widest cell; numbers to the right.
QString TableText(const std::vector<QStringList>& aRows, const std::vector<bool>& aRight)
{
    // There is one width per entry of aRight, so aRight must list every column. Each row built by
    // RunRunsCommand has exactly as many cells as the flags it passes.
    std::vector<qsizetype> widths(aRight.size(), 0);
    for (const QStringList& row : aRows)
        for (qsizetype c = 0; c < row.size() && size_t(c) < widths.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], row.at(c).size());
    QString text;
    for (const QStringList& row : aRows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The last column is not left-padded, so a left-aligned last cell adds no trailing
            // spaces. A right-aligned last cell would still be padded.
            const bool last = c + 1 == row.size();
            const qsizetype width = widths[size_t(c)];
            line += aRight[size_t(c)] ? row.at(c).rightJustified(width) : last ? row.at(c) : row.at(c).leftJustified(width);
            if (!last)
                line += QStringLiteral("  ");
        }
        text += line + u'\n';
    }
    return text;
}

}  // namespace

int RunRunsCommand(const QStringList& aArgs, TCliIo& aIo)
{
    // The language is applied before any parsing, so the usage errors and every Tr text below come
    // out in the chosen language.
    ApplyCliLanguage(LangOption(aArgs));
    QStringList args = aArgs;
    // The folder words are removed from args first, so TCliArgs sees only the options.
    const QStringList words = TakePositionals(args, kOptions);
    const TCliArgs options(args, kOptions);
    if (!options.Ok())
        return CommandUsageError("runs", options.Error(), aIo.Err);
    if (options.HelpRequested()) {
        WriteText(aIo.Out, Help());
        return ecOk;
    }
    if (words.size() > 1)
        return CommandUsageError("runs", Tr("one folder at most, not %1").arg(words.size()), aIo.Err);
    // With no word given, the folder named by RunFolderName beside the executable is used.
    const QString folder = words.isEmpty() ? BesideExecutable(QString::fromLatin1(RunFolderName)) : words.first();
    // isDir is false both for a missing path and for a path that names a file; both give ecUsage.
    if (!QFileInfo(folder).isDir()) {
        WriteLine(aIo.Err, Tr("tollmarsh-cli runs: no such folder: %1").arg(folder));
        return ecUsage;
    }

    const std::vector<TRunListEntry> runs = ListRunFiles(folder);
    // Nothing goes to standard output in this case, not even the header row.
    if (runs.empty()) {
        WriteLine(aIo.Err, Tr("no run files in %1").arg(QDir::toNativeSeparators(folder)));
        return ecOk;
    }
    std::vector<QStringList> rows;
    rows.push_back({Tr("Started"), Tr("State"), Tr("Rule set"), Tr("URLs"), Tr("OK"), Tr("Failed"), Tr("Size"),
                    Tr("File")});
    for (const TRunListEntry& run : runs) {
        const QString name = QFileInfo(run.FileName).fileName();
        // An unreadable file keeps its place in the list. Its count columns are left empty, and
        // the reason is appended after the file name in the last column.
        if (!run.Readable()) {
            rows.push_back({QStringLiteral("-"), Tr("unreadable"), QString(), QString(), QString(), QString(),
                            SizeText(run.Size), name + QStringLiteral(": ") + run.Problem});
            continue;
        }
        rows.push_back({TimeText(run.StartedAt), RunEndText(run), run.RuleSetName, QString::number(run.URLCount),
                        QString::number(run.OkCount), QString::number(run.FailedCount), SizeText(run.Size), name});
    }
    // The flags right-align URLs, OK, Failed and Size, and one flag is given for each of the eight
    // header cells.
    WriteText(aIo.Out, TableText(rows, {false, false, false, true, true, true, true, false}));
    return ecOk;
}
