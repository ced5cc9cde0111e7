/*
 * Turns a report table into XLSX bytes with libxlsxwriter. The workbook is built in
 * constant-memory mode inside a temporary folder, closed, and read back into the caller's array,
 * and the folder disappears when the function returns. TSheetWriter holds the sheet, a bold and an
 * italic format, and two counters. Its Cell picks a number, link or text form from the column kind
 * that KindOf assigns, and falls back to Text, which cleans and cuts strings. Rows must go top to
 * bottom: captions first, then the table rows, then column widths, freeze and filter, and last the
 * footer and the note on cut cells.
 */
#include "results/XlsxReport.h"

#include "core/Translate.h"
#include "results/CellNumber.h"
#include "results/ResultsTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <algorithm>

namespace {

constexpr qsizetype kCellTextMax = 32767;  // characters a cell holds
// Longest URL, in UTF-8 bytes, that is written as a link; a longer one becomes plain text.
constexpr qsizetype kUrlBytesMax = 2079;
// The library's limit on links in one worksheet; once FLinks reaches it, further URLs are written
// as text.
constexpr int kLinksMax = LXW_MAX_NUMBER_URLS;
// Width bounds in character units: every column starts at kWidthMin, and widen never takes it past
// kWidthMax.
constexpr qsizetype kWidthMin = 6;
constexpr qsizetype kWidthMax = 60;

// What a column's cells are written as.
enum class TColumnKind { Number, Url, Code, Value, Text };

// Only the last column is free text, and only when bReasonColumn is set. With 5 columns, column 4
// is Text, so nothing in it is ever turned into a number.
TColumnKind KindOf(int aColumn, int aColumnCount, bool bReasonColumn)
{
    switch (aColumn) {
    case fcNum:
    case fcResultCount: return TColumnKind::Number;
    case fcURL: return TColumnKind::Url;
    case fcResponseCode: return TColumnKind::Code;
    default: return bReasonColumn && aColumn == aColumnCount - 1 ? TColumnKind::Text : TColumnKind::Value;
    }
}

bool IsLinkable(const QString& aUrl, const QByteArray& aUtf8)
{
    if (aUtf8.size() > kUrlBytesMax)
        return false;
    if (!aUrl.startsWith(u"http://", Qt::CaseInsensitive) && !aUrl.startsWith(u"https://", Qt::CaseInsensitive))
        return false;
    return std::none_of(aUrl.begin(), aUrl.end(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; });
}

// Accepts only the plain decimal form of an int. toInt also takes "+5" and "007", which are
// refused here so they stay text, while "0" and "-12" pass. aValue is set even when false is
// returned.
bool ReadWholeNumber(const QString& aText, double& aValue)
{
    bool ok = false;
    const int value = aText.toInt(&ok);
    aValue = value;
    return ok && !aText.startsWith(u'+') && (aText.size() == 1 || !aText.startsWith(u'0'));
}

class TSheetWriter {
public:
    TSheetWriter(lxw_workbook* aBook, lxw_worksheet* aSheet) : FSheet(aSheet)
    {
        FBold = workbook_add_format(aBook);
        format_set_bold(FBold);
        FItalic = workbook_add_format(aBook);
        format_set_italic(FItalic);
    }

    // A text cell, cut to what a cell holds.
    void Text(lxw_row_t aRow, lxw_col_t aCol, QString aText, lxw_format* aFormat = nullptr)
    {
        // An empty string writes nothing, so the cell stays blank rather than holding an empty
        // string.
        if (aText.isEmpty())
            return;
        // XML cannot hold the other control characters.
        auto isControl = [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; };
        if (std::any_of(aText.cbegin(), aText.cend(), isControl))
            std::replace_if(aText.begin(), aText.end(), isControl, QChar(QChar::ReplacementCharacter));
        // Cutting at 32767 units would split a surrogate pair when the last kept unit is a high
        // surrogate. In that case 32766 units are kept and the character is dropped whole.
        if (aText.size() > kCellTextMax) {
            qsizetype keep = kCellTextMax;
            if (aText.at(keep - 1).isHighSurrogate())
                --keep;
            aText.truncate(keep);
            // Each cut cell counts once, the footer included, for the note written under it.
            ++FCutCells;
        }
        worksheet_write_string(FSheet, aRow, aCol, aText.toUtf8().constData(), aFormat);
    }

    // Tries the special form for the kind and returns once it is written. Any failure falls
    // through to a text cell, so no value is lost.
    void Cell(lxw_row_t aRow, lxw_col_t aCol, const QString& aText, TColumnKind aKind)
    {
        double number = 0;
        switch (aKind) {
        case TColumnKind::Number:
        case TColumnKind::Code:
            if (ReadWholeNumber(aText, number)) {
                worksheet_write_number(FSheet, aRow, aCol, number, nullptr);
                return;
            }
            break;
        case TColumnKind::Value:
            if (ReadCellNumber(aText, TNumberReading::Spreadsheet, number)) {
                worksheet_write_number(FSheet, aRow, aCol, number, nullptr);
                return;
            }
            break;
        case TColumnKind::Url: {
            const QByteArray utf8 = aText.toUtf8();
            // The counter is checked before the library call and raised only on success, so a URL
            // the library rejects does not use up a link.
            if (FLinks < kLinksMax && IsLinkable(aText, utf8)
                && worksheet_write_url(FSheet, aRow, aCol, utf8.constData(), nullptr) == LXW_NO_ERROR) {
                ++FLinks;
                return;
            }
            break;
        }
        case TColumnKind::Text: break;
        }
        Text(aRow, aCol, aText);
    }

    // The formats are made once per writer and reused for every caption and note; the workbook
    // owns them.
    lxw_worksheet* FSheet;
    lxw_format* FBold = nullptr;
    lxw_format* FItalic = nullptr;
    // Read after all rows are written to decide whether the note line appears.
    int FCutCells = 0;
    int FLinks = 0;
};

QString LibraryError(lxw_error aError)
{
    return QString::fromUtf8(lxw_strerror(aError));
}

}  // namespace

bool XlsxReportBytes(const TReportSnapshot& aSnapshot, bool bReasonColumn, QByteArray& aBytes, QString& aError)
{
    const TCsvSnapshot& table = aSnapshot.Table;
    const qsizetype columns = table.Captions.size();
    // The header takes row 0, so the rows fit only while their count plus one stays within
    // LXW_ROW_MAX.
    if (qsizetype(table.Rows.size()) + 1 > LXW_ROW_MAX) {
        aError = Tr("the report has %1 rows; a spreadsheet holds at most %2 below its header")
                     .arg(table.Rows.size())
                     .arg(LXW_ROW_MAX - 1);
        return false;
    }
    if (columns > LXW_COL_MAX) {
        aError = Tr("the report has %1 columns; a spreadsheet holds at most %2").arg(columns).arg(LXW_COL_MAX);
        return false;
    }

    // The library writes to a file name: a private folder, read back and removed.
    QTemporaryDir folder;
    // The temporary folder and its contents are removed when folder goes out of scope, after the
    // bytes have been read.
    if (!folder.isValid()) {
        aError = folder.errorString();
        return false;
    }
    const QString fileName = folder.filePath(QStringLiteral("report.xlsx"));
    // Rows go to the file as they are written (the table is written in row
    // order), with texts in their cells instead of a shared table: far less
    // memory and time for thousands of distinct values.
    QByteArray tmpdir = QFile::encodeName(folder.path());
    // tmpdir is a local that outlives the workbook, so the pointer placed in options stays valid
    // until the book is closed.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(fileName).constData(), &options);
    // A null book ends the export before anything is written.
    if (!book) {
        aError = Tr("the spreadsheet cannot be made: %1").arg(QStringLiteral("out of memory"));
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    TSheetWriter writer(book, sheet);

    // For example, a column starts at 6, a 10-character text makes it 12, a later 3-character text
    // leaves it at 12, and a 100-character text makes it 60. Widths only ever grow.
    std::vector<qsizetype> widths(size_t(columns), kWidthMin);
    auto widen = [&](qsizetype aColumn, const QString& aText) {
        widths[size_t(aColumn)] = std::clamp(aText.size() + 2, widths[size_t(aColumn)], kWidthMax);
    };
    for (qsizetype c = 0; c < columns; ++c) {
        writer.Text(0, lxw_col_t(c), table.Captions[c], writer.FBold);
        widen(c, table.Captions[c]);
    }
    // Kinds are worked out once per column rather than once per cell.
    std::vector<TColumnKind> kinds;
    for (qsizetype c = 0; c < columns; ++c)
        kinds.push_back(KindOf(int(c), int(columns), bReasonColumn));
    lxw_row_t row = 1;
    for (const QStringList& cells : table.Rows) {
        // A row shorter than the captions leaves its last cells empty, and cells beyond the
        // captions are not written.
        for (qsizetype c = 0; c < std::min(columns, cells.size()); ++c) {
            writer.Cell(row, lxw_col_t(c), cells[c], kinds[size_t(c)]);
            widen(c, cells[c]);
        }
        ++row;
    }
    for (qsizetype c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), double(widths[size_t(c)]), nullptr);
    // With no columns there is nothing to freeze or filter. The filter spans header row 0 down to
    // row - 1, the last table row; for an empty table that is the header alone.
    if (columns > 0) {
        worksheet_freeze_panes(sheet, 1, 0);
        worksheet_autofilter(sheet, 0, 0, row - 1, lxw_col_t(columns - 1));
    }

    // The footer stays outside the filtered range: one empty row between.
    lxw_row_t noteRow = row + 1;
    // Each note row is checked against LXW_ROW_MAX, so a table that fills the sheet loses its
    // footer and note.
    if (noteRow < LXW_ROW_MAX && !table.Footer.isEmpty())
        writer.Text(noteRow++, 0, table.Footer, writer.FItalic);
    // The note comes after the footer, so a cut footer is already counted in it.
    if (writer.FCutCells > 0 && noteRow < LXW_ROW_MAX)
        writer.Text(noteRow, 0,
                    Tr("Ячеек, сокращенных до %1 символов (предел ячейки таблицы): %2")
                        .arg(kCellTextMax)
                        .arg(writer.FCutCells),
                    writer.FItalic);

    // workbook_close writes the file and frees the book along with its formats, so writer must not
    // be used after this.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        aError = Tr("the spreadsheet cannot be made: %1").arg(LibraryError(closed));
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        aError = file.errorString();
        return false;
    }
    aBytes = file.readAll();
    return true;
}
