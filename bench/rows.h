// The benchmark's rows: a name, a one-line description and how to run it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/workspace.h"

struct RowDefinition {
  std::string name;
  std::function<RowResult(Workspace&)> run;
};

// In-process rows: CRC-32 and Inflate (text and already-compressed data)
// against zlib and libdeflate.
void AddMemoryRows(std::vector<RowDefinition>& rows);
// File-to-file rows: ziptool against bsdtar, 7z and cp, per method.
void AddFileRows(std::vector<RowDefinition>& rows);
// File-to-file rows: ziptool against igzip and libdeflate-gunzip on the .gz
// form of the same streams.
void AddGzFileRows(std::vector<RowDefinition>& rows);
// 4,000 small files in one folder and in a tree: ziptool against bsdtar and 7z.
void AddManyFilesRows(std::vector<RowDefinition>& rows);
// Peak memory of ziptool for a small and a large entry.
void AddPeakRows(std::vector<RowDefinition>& rows);
