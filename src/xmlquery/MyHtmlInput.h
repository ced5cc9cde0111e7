#pragma once
// The page as MyHTML is handed it. Internal to the query library.

#include <string>
#include <string_view>

namespace xq {

// Before its first text or element a page's white space is ignored. MyHTML cuts
// it off the front of a text that follows by moving the text's start without
// its recorded size, and a later append to that text writes past its block (an
// overlapping copy in a sanitizer build; in a release build, over whatever
// MyHTML stored next). The page comes back without that space, the same tree:
// the text itself, or storage when something was dropped.
std::string_view WithoutSpaceBeforeFirstText(std::string_view html, std::string& storage);

}  // namespace xq
