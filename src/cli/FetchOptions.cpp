#include "cli/FetchOptions.h"

#include "core/Translate.h"
#include "net/RequestOptions.h"

bool CheckHeaderOptions(const QStringList& aHeaders, QString& aError)
{
    for (const QString& header : aHeaders)
        if (!IsHeaderLine(header)) {
            aError = Tr("--header must be 'NAME: VALUE' with a name of letters, digits and -, not \"%1\"")
                         .arg(header);
            return false;
        }
    return true;
}

std::unique_ptr<TCookieShare> CookieJarOption(const QString& aFileName, QString& aError)
{
    QString error;
    auto jar = CookieShareFromFile(aFileName, error);
    if (!jar)
        aError = Tr("--cookies %1: not a cookies.txt file: %2").arg(aFileName, error);
    return jar;
}
