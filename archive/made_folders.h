// The folders that an extraction makes under its target, from its entries'
// names.
#pragma once

#include <string>
#include <vector>

// The folders gathered from entry names, to be cleaned or removed again
// once the extraction is over (a test extraction removes them, the
// installer clears scratch files left in them). Names that the extraction
// refuses make no folder and are passed over, so that nothing outside the
// target is ever touched.
class TMadeFolders {
 public:
  // Notes every folder level of the name (a folder entry's own folder and
  // the folders of deeper entries alike).
  void Note(const std::string& name);
  // The folders noted, each once, relative to the target and ending in
  // "\"; a folder comes before every folder inside it.
  std::vector<std::string> Folders() const;
  // Removes the folders noted, deepest first, from outside them (the engine
  // leaves the current folder in the last one it wrote in, and Windows
  // removes no current folder).
  void RemoveUnder(const std::string& TargetFolder) const;

 private:
  std::vector<std::string> folders_;
};
