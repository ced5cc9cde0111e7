#include "settings/ExportChoice.h"

#include "settings/AppSettings.h"
#include "settings/IniFile.h"

namespace {

const QString FormatKey = QStringLiteral("export-format");
const QString EncodingKey = QStringLiteral("export-encoding");

}  // namespace

TStoredExport ReadExportChoice(const QString& aSettingsFile)
{
    TIniFile ini;
    TStoredExport choice;
    if (!ini.Load(aSettingsFile))
        return choice;
    const QString section = QString::fromLatin1(SettingsSection);
    choice.Format = ini.ReadString(section, FormatKey, QString());
    choice.Encoding = ini.ReadString(section, EncodingKey, QString());
    return choice;
}

bool WriteExportChoice(const QString& aSettingsFile, const TStoredExport& aChoice)
{
    return WriteSettings(aSettingsFile, {{FormatKey, aChoice.Format}, {EncodingKey, aChoice.Encoding}});
}
