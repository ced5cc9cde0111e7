/*
 * Reads and writes the last export format and encoding through the general settings reader and
 * writer, so the file's other lines are kept.
 */
#include "settings/ExportChoice.h"

#include "settings/AppSettings.h"

TStoredExport ReadExportChoice(const QString& aSettingsFile)
{
    const TStoredSettings settings = ReadStoredSettings(aSettingsFile);
    return {settings.ExportFormat, settings.ExportEncoding};
}

bool WriteExportChoice(const QString& aSettingsFile, const TStoredExport& aChoice)
{
    return WriteSettings(aSettingsFile, {{QString::fromLatin1(ExportFormatKey), aChoice.Format},
                                         {QString::fromLatin1(ExportEncodingKey), aChoice.Encoding}});
}
