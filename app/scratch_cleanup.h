// The scratch files that an earlier, killed run left where the archive
// extracts.
#pragma once

#include <string>

// Removes the scratch files of the engine (Platform::RemoveScratchFiles) in
// `targetFolder` (ending in "\") and in every folder below it that an entry
// of the archive at `archivePath` extracts into; names that the extraction
// would refuse are passed over. Any other file stays.
void RemoveScratchLeftovers(const std::string& archivePath, const std::string& targetFolder);
