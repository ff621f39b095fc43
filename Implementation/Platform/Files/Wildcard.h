// Matching of file names against the platform's wildcards, without regard to case.
#pragma once

#include <string_view>

namespace Platform {

// '*' matches any run of characters, '?' exactly one. As on the platform, a pattern
// ending in "." followed only by '*'s also matches a name that ends where the dot
// would be ("*.*" matches "README"), and a trailing "." matches a name without one.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

}  // namespace Platform
