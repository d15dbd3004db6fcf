// Many small files: 4,000 tiny entries in one folder, and the same spread
// over a tree of folders, extracted by ziptool (native and under Wine)
// against bsdtar and 7z.
#include <string>
#include <vector>

#include "bench/archive_entry.h"
#include "bench/extractors.h"
#include "bench/rows.h"

namespace {

constexpr uint32_t kFiles = 4000;
constexpr uint32_t kLargest = 4096;  // bytes of the largest file

struct SmallFile {
  std::string name;
  size_t begin, size;  // its bytes in the corpus
};

// Sizes from 40 bytes to 4 KB taken from anywhere in the corpus; in the tree,
// 10 folders of 10 folders of 40 files, in the order a zipper walks them.
std::vector<SmallFile> SmallFiles(Workspace& work, bool tree) {
  Random random(77);
  size_t corpusSize = work.Corpus().size();
  std::vector<SmallFile> files;
  for (uint32_t k = 0; k < kFiles; ++k) {
    SmallFile file;
    file.size = 40 + random.Below(kLargest - 40);
    file.begin = random.Below(uint32_t(corpusSize - file.size));
    file.name = "f" + std::to_string(k) + ".txt";
    if (tree)
      file.name = "d" + std::to_string(k / 400) + "/e" + std::to_string(k / 40 % 10) + "/" + file.name;
    files.push_back(file);
  }
  return files;
}

// Each file deflated (level 6), or stored where that is no smaller.
bool WriteSmallFiles(Workspace& work, const std::string& path, const std::vector<SmallFile>& files) {
  ZipFileWriter zip;
  if (!zip.Create(path)) return false;
  for (const SmallFile& file : files) {
    const uint8_t* data = work.Corpus().data() + file.begin;
    Bytes packed = ZlibDeflate(data, file.size, 6);
    bool stored = packed.size() >= file.size;
    const ZipEntryHeader entry = BenchEntry(file.name, stored ? 0 : 8);
    const ZipEntrySums sums{OracleCrc32(0, data, file.size),
                            uint32_t(stored ? file.size : packed.size()), uint32_t(file.size)};
    zip.Add(entry, sums, stored ? data : packed.data());
  }
  return zip.Close();
}

RowResult ManyFilesRow(Workspace& work, bool tree) {
  RowResult row;
  row.name = tree ? "small-files-tree" : "small-files-flat";
  std::vector<SmallFile> files = SmallFiles(work, tree);
  OutputCheck check;
  for (const SmallFile& file : files) {
    check.files.push_back(
        {file.name, OracleCrc32(0, work.Corpus().data() + file.begin, file.size), file.size});
    row.outputBytes += file.size;
  }
  row.what = std::to_string(kFiles) + " files of 40 B to 4 KB " +
             (tree ? "in 100 folders of a two-level tree" : "in one folder") +
             ", archive to folder, process runs";
  std::string name = row.name + ".zip";
  std::string archive = work.Archive(name, [&](const std::string& path) {
    return WriteSmallFiles(work, path, files);
  });
  RunExtractors(row,
                {OurZiptool(), Bsdtar(), SevenZip(),
                 OurZiptoolUnderWine(work.folder(), work.options().repeat)},
                archive, work.folder(), check, work.options().repeat);
  work.Discard(name);
  return row;
}

}  // namespace

void AddManyFilesRows(std::vector<RowDefinition>& rows) {
  rows.push_back({"small-files-flat", [](Workspace& w) { return ManyFilesRow(w, false); }});
  rows.push_back({"small-files-tree", [](Workspace& w) { return ManyFilesRow(w, true); }});
}
