// The error box's words for an extraction that failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/ZipExtract.h"

// The cause of a failure in French, from the failing entry's result, the
// system's code behind a write failure (0 when none is known) and whether
// the entry's name is one that the extraction may use at all: the disk is
// full, the access is refused, the archive is damaged, the method is not
// supported, the name cannot be used on Windows, the entry is encrypted; the
// system's own text for another write failure.
std::wstring ExtractionFailureCause(int32_t result, uint32_t systemCode, bool usableName);

// The message of the box for the first failure of `summary`: the entry's
// name (or the archive's, when the archive failed as a whole), as `fitName`
// makes it fit the box, and the cause.
std::wstring ExtractionFailureMessage(const TExtractSummary& summary,
                                      const std::function<std::wstring(const std::wstring&)>& fitName);
