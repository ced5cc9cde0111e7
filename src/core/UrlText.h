#pragma once
// Addresses as the program shows them.

#include <QString>

// The address with the password of user:password@ replaced by "***" (for the
// log and the grid); any other address comes back unchanged.
QString UrlWithoutPassword(const QString& aURL);
