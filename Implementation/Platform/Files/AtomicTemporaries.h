// Names of the temporary files of whole-file writers, ".<name>.<pid>.<start>.XXXXXX.tmp"
// in the target's folder: the writer's process id and start time let a later writer of
// the same target tell a temporary of a writer that still runs from one left behind by
// a writer that died mid-save, and remove the latter.
#pragma once

#include <string>

namespace Platform {

// The mkostemps pattern (six X before ".tmp") of a temporary of this process for the
// target named leaf in folder.
std::string AtomicTemporaryPattern(const std::string& folder, const std::string& leaf);

// Removes the temporaries of the target named leaf in folder whose writer has ended.
// Only that folder is read, and only names of that target's temporaries are looked at.
void RemoveStaleTemporaries(const std::string& folder, const std::string& leaf);

}  // namespace Platform
