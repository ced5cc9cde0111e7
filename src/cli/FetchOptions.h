#pragma once
// The fetching options that `check` and `query --url` share: --header and
// --cookies, read and refused the same way.

#include "net/CookieShare.h"

#include <QString>
#include <QStringList>
#include <memory>

// Every --header value must be "NAME: VALUE"; false with a message otherwise.
bool CheckHeaderOptions(const QStringList& aHeaders, QString& aError);
// The jar of --cookies FILE (an empty jar without one); none with a message
// when the file is refused. Needs a TCurlGlobalGuard.
std::unique_ptr<TCookieShare> CookieJarOption(const QString& aFileName, QString& aError);
