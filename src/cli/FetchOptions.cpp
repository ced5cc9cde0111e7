/*
 * Checks --header values and opens --cookies jars, turning each failure into one message quoted
 * with its option.
 */
#include "cli/FetchOptions.h"

#include "core/Translate.h"
#include "net/RequestOptions.h"

bool CheckHeaderOptions(const QStringList& aHeaders, QString& aError)
{
    // A negative index means every header is well formed; otherwise only the first bad one is
    // quoted.
    const qsizetype bad = FirstInvalidHeader(aHeaders);
    if (bad < 0)
        return true;
    aError = Tr("--header must be 'NAME: VALUE' with a name of letters, digits and -, not \"%1\"")
                 .arg(aHeaders[bad]);
    return false;
}

std::unique_ptr<TCookieShare> CookieJarOption(const QString& aFileName, QString& aError)
{
    QString error;
    // A local error string is used so that aError changes only when the jar is refused.
    auto jar = CookieShareFromFile(aFileName, error);
    if (!jar)
        aError = Tr("--cookies %1: not a cookies.txt file: %2").arg(aFileName, error);
    return jar;
}
