/*
 * Tests how TQtDialogs::QtFilter turns "name|pattern" pairs into Qt's file-filter strings.
 */
#include "window/QtDialogs.h"

#include <gtest/gtest.h>

TEST(QtDialogs, FilterPairsBecomeQtFilters)
{
    // Pairs are joined by ";;", a pattern's semicolons become spaces, and an empty filter stays
    // empty.
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"CSV|*.csv", "CSV (*.csv)"},
        {"Файл sitemap.xml|sitemap.xml", "Файл sitemap.xml (sitemap.xml)"},
        {"Текстовые файлы|*.txt|Все файлы|*", "Текстовые файлы (*.txt);;Все файлы (*)"},
        {"HTML|*.htm;*.html", "HTML (*.htm *.html)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQtDialogs::QtFilter(QString::fromUtf8(c.filter)).toStdString(), c.expected)
            << c.filter;
}
