#pragma once
// The strict reading of the proxies file: every proxy an object with "host"
// and "userandpsw" strings and a whole-number "port", nothing else in it, so
// that the file can be written back without changing a proxy.

#include <QString>

// Empty when the file reads completely; otherwise the first fault with its place.
QString DiagnoseProxiesFile(const QString& aFileName);

class TFileGuard;
class TProxies;

// Start-up's load of the proxies file, as LoadRuleSetsGuarded for rule sets.
void LoadProxiesGuarded(TProxies& aProxies, const QString& aFileName, TFileGuard& aGuard);
