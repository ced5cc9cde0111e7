#pragma once
// The class of a failed transfer, from libcurl's code and the limit that ended it.

#include "core/FailureKind.h"
#include "net/CurlSession.h"

TFailureKind TransferFailureKind(CURLcode aCode, TCurlLimit aLimit, bool bThroughProxy);
