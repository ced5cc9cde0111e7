/*
 * Checks the proxies file against a stricter reading than the loader's, and performs start-up's
 * load of that file. JsonFileProblem walks the file's items, and ProxyProblem judges each one. A
 * problem that is found is passed on to the file guard rather than stopping the load. The guard
 * also receives the list as it would be written back.
 */
#include "proxies/ProxiesFileCheck.h"

#include "core/FileGuard.h"
#include "core/JsonFileCheck.h"
#include "proxies/Proxies.h"
#include "core/Translate.h"

#include <QFile>
#include <cmath>
#include <limits>

namespace {

// Returns the first fault of one item, or an empty text when the item is fine. Kinds and members
// are checked before unknown members and lone surrogates.
QString ProxyProblem(const TJsonNode& aItem)
{
    if (aItem.Kind() != nkObject)
        return Tr("a proxy must be an object {\"host\":...,\"port\":...,\"userandpsw\":...}");
    for (const char* name : {"host", "userandpsw"}) {
        const TJsonNode* member = aItem.Find(QString::fromLatin1(name));
        if (!member || member->Kind() != nkString)
            return Tr("\"%1\" must be a string").arg(QString::fromLatin1(name));
    }
    const TJsonNode* port = aItem.Find(QStringLiteral("port"));
    if (!port || port->Kind() != nkNumber)
        return Tr("\"port\" must be a whole number");
    const double value = port->AsNumber();
    // A number such as 80.5 or 3e10 is rejected here, where the loader would truncate or refuse
    // it.
    if (value != std::trunc(value) || value < double(std::numeric_limits<int>::min())
        || value > double(std::numeric_limits<int>::max()))
        return Tr("\"port\" is %1; it must be a whole number").arg(port->Value());
    QString problem = UnknownMemberProblem(aItem, {"host", "port", "userandpsw"});
    if (problem.isEmpty())
        problem = LoneSurrogateProblem(aItem);
    return problem;
}

}  // namespace

QString DiagnoseProxiesFile(const QString& aFileName)
{
    // The item number goes into the message, so a fault in the third item reads "proxy 3: ...".
    return JsonFileProblem(aFileName, Tr("not valid JSON (%1)"), [](const TJsonNode& aItem, int aNumber) {
        const QString problem = ProxyProblem(aItem);
        return problem.isEmpty() ? problem : Tr("proxy %1: %2").arg(aNumber).arg(problem);
    });
}

void LoadProxiesGuarded(TProxies& aProxies, const QString& aFileName, TFileGuard& aGuard)
{
    QString problem;
    if (QFile::exists(aFileName)) {
        // The diagnosis runs before the load, so that its exact fault wins over the loader's
        // general one.
        problem = DiagnoseProxiesFile(aFileName);
        if (!aProxies.LoadFromFile(aFileName) && problem.isEmpty())
            problem = Tr("the file was not read completely");
    }
    aGuard.Loaded(aFileName, problem, aProxies.FileBytes());
}
