/*
 * Tests TLogPage and its TLogModel. Rows appear newest first, with the time formatted as hours,
 * minutes and seconds, Russian column headers and read-only cells. The model also holds a hundred
 * thousand rows while its view is shown.
 */
#include "window/LogPage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Builds a local time on a fixed date and returns it as milliseconds since the epoch, which
// TDateTime accepts.
TDateTime LocalTime(int aHour, int aMinute, int aSecond)
{
    return QDateTime(QDate(2026, 12, 10), QTime(aHour, aMinute, aSecond)).toMSecsSinceEpoch();
}

}  // namespace

TEST(LogPage, NewestLineFirstWithItsOwnTime)
{
    TLogPage page;
    page.AddToLog(QStringLiteral("first"), LocalTime(9, 5, 3));
    page.AddToLog(QStringLiteral("second"), LocalTime(21, 0, 0));
    const TLogModel& model = page.Model();
    ASSERT_EQ(model.rowCount(), 2);
    // The line added second is row 0, showing newest first.
    EXPECT_EQ(model.data(model.index(0, TLogModel::lcTime)).toString(), QStringLiteral("21:00:00"));
    EXPECT_EQ(model.data(model.index(0, TLogModel::lcEvent)).toString(), QStringLiteral("second"));
    // Single-digit hours, minutes and seconds are padded to two digits.
    EXPECT_EQ(model.data(model.index(1, TLogModel::lcTime)).toString(), QStringLiteral("09:05:03"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Событие"));
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(LogPage, AHundredThousandLinesInAShownView)
{
    TLogPage page;
    page.resize(700, 300);
    page.show();
    // A hundred thousand lines go into a shown view before events are processed.
    for (int i = 0; i < 100000; ++i)
        page.AddToLog(QString::number(i), LocalTime(12, 0, 0));
    QCoreApplication::processEvents();
    const TLogModel& model = page.Model();
    EXPECT_EQ(model.rowCount(), 100000);
    // The last line added is row 0, and the first line added is the last row.
    EXPECT_EQ(model.EventText(0), QStringLiteral("99999"));
    EXPECT_EQ(model.EventText(99999), QStringLiteral("0"));
}
