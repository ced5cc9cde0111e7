/*
 * Checks whether ReportOutputProblem refuses an output. An xlsx report with no file name is
 * refused on a pseudo-terminal but taken when a file name is given. The default options are taken
 * on the terminal too. An in-memory buffer, standing for a file or a pipe, takes xlsx with no file
 * name.
 */
#include "cli/ReportChoice.h"

#include <QBuffer>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

// A binary report is refused on a terminal and taken by anything else.
TEST(ReportChoice, TheSpreadsheetGoesToAFileOrAPipeButNotToATerminal)
{
    TReportOptions xlsx;
    xlsx.Format = TReportFormat::Xlsx;
    const TReportOptions csv;

    // A pseudo-terminal pair gives a real tty device without any console attached; a system that
    // offers none skips the test instead of failing it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal";
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    QFile terminal;
    ASSERT_TRUE(terminal.open(slave, QIODevice::WriteOnly));
    EXPECT_FALSE(ReportOutputProblem(xlsx, QString(), terminal).isEmpty());
    EXPECT_TRUE(ReportOutputProblem(xlsx, "report.xlsx", terminal).isEmpty());
    EXPECT_TRUE(ReportOutputProblem(csv, QString(), terminal).isEmpty());
    terminal.close();
    close(slave);
    close(master);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(ReportOutputProblem(xlsx, QString(), buffer).isEmpty());
}
