// Unit Raccourcis: Windows shell links (".lnk" files) that start a program.
#pragma once

#include <string>

// Writes "<folder>\<LinkName>.lnk" starting TargetPath with Arguments in
// WorkingDir (when empty, the folder part of TargetPath). The folder is
// LinkFolder when not empty; otherwise the user's desktop folder when
// OnDesktop is set, then, when InStartMenu is set, the user's Start-menu
// folder followed by "\" and SubFolder (created, one level only); with both
// flags the Start menu wins. Needs a single-threaded COM apartment.
//
// Raises TInstallError when the shell-link object cannot be made or lacks an
// interface, or when a "Shell Folders" value cannot be read as a string. A
// link that cannot be saved is simply missing.
void CreateShortcut(const std::string& LinkName,     // file name without ".lnk"
                    const std::string& TargetPath,   // program the link starts
                    const std::string& Arguments,    // its command line, may be empty
                    const std::string& WorkingDir,   // may be empty
                    const std::string& LinkFolder,   // may be empty
                    const std::string& SubFolder,    // below the Start-menu folder
                    bool InStartMenu, bool OnDesktop);

// The Start-menu link of a program group: into "<Start Menu>\SubFolder" as
// CreateShortcut makes it where the Start-menu folder holds SubFolder's
// parent (the "programmes" of "programmes\TALVEN" on the French Windows
// before Vista); otherwise into the last level of SubFolder (created, one
// level) under the user's programs folder, the "Programs" value of the same
// "Shell Folders" key, which every Windows has under a name of its own. With
// neither folder registered the link is missing. Raises as CreateShortcut.
void CreateStartMenuShortcut(const std::string& LinkName, const std::string& TargetPath,
                             const std::string& Arguments, const std::string& WorkingDir,
                             const std::string& SubFolder);
