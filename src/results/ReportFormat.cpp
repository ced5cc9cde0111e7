/*
 * Maps the format and encoding names used on the command line and in the export dialog to
 * TReportFormat and TReportEncoding. Parsing ignores case and accepts a few aliases for the
 * encodings. When a name is unknown, the output argument is left untouched.
 */
#include "results/ReportFormat.h"

QStringList ReportFormatNames()
{
    return {"csv", "xlsx", "jsonl"};
}

bool ParseReportFormat(const QString& aName, TReportFormat& aFormat)
{
    const QString name = aName.toLower();
    if (name == u"csv")
        aFormat = TReportFormat::Csv;
    else if (name == u"xlsx")
        aFormat = TReportFormat::Xlsx;
    else if (name == u"jsonl")
        aFormat = TReportFormat::JsonLines;
    else
        return false;
    return true;
}

QString ReportFormatName(TReportFormat aFormat)
{
    // Indexes the name list by the enum's value, so the list must stay in TReportFormat order:
    // Xlsx (1) gives "xlsx".
    return ReportFormatNames().at(int(aFormat));
}

QStringList ReportEncodingNames()
{
    return {"locale", "utf-8", "utf-8-bom", "windows-1251", "windows-1252"};
}

bool ParseReportEncoding(const QString& aName, TReportEncoding& aEncoding)
{
    const QString name = aName.toLower();
    if (name == u"locale")
        aEncoding = TReportEncoding{};
    else if (name == u"utf-8" || name == u"utf8")
        aEncoding = TReportEncoding{TCodePage("UTF-8"), false};
    else if (name == u"utf-8-bom" || name == u"utf8-bom")
        aEncoding = TReportEncoding{TCodePage("UTF-8"), true};
    else if (name == u"windows-1251" || name == u"cp1251")
        aEncoding = TReportEncoding{TCodePage("WINDOWS-1251"), false};
    else if (name == u"windows-1252" || name == u"cp1252")
        aEncoding = TReportEncoding{TCodePage("WINDOWS-1252"), false};
    else
        return false;
    return true;
}
