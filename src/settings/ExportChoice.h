#pragma once
// The window's last export choice, kept in Tollmarsh.ini ("export-format",
// "export-encoding" in [PARAMS]) so the next export proposes it.

#include <QString>

inline constexpr const char* ExportFormatKey = "export-format";
inline constexpr const char* ExportEncodingKey = "export-encoding";

struct TStoredExport {
    QString Format;    // a report format's name; empty: none chosen yet
    QString Encoding;  // a CSV encoding's name; empty: none chosen yet
};

TStoredExport ReadExportChoice(const QString& aSettingsFile);
// Writes the two keys, keeping the file's other lines; false when it cannot be written.
bool WriteExportChoice(const QString& aSettingsFile, const TStoredExport& aChoice);
