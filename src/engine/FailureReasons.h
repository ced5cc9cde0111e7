#pragma once
// The class of a failed transfer, from libcurl's code and the limit that ended it.

#include "core/FailureKind.h"
#include "net/CurlSession.h"
#include "render/PageRender.h"

TFailureKind TransferFailureKind(CURLcode aCode, TCurlLimit aLimit, bool bThroughProxy);
// The class of a page the browser could not render; its net::ERR_ text tells
// navigation failures apart.
TFailureKind RenderFailureKind(TRenderFailure aFailure, const QString& aError, bool bThroughProxy);
