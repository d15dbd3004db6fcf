// Unit Raccourcis: Windows shell links (".lnk" files) that start a program.
#pragma once

#include <string>

// Every text is UTF-16, as the system names folders: a profile folder whose
// name lies outside the system's code page ("C:\users\Пётр") is reached as
// any other.
//
// Writes "<folder>\<LinkName>.lnk" starting TargetPath with Arguments in
// WorkingDir (when empty, the folder part of TargetPath). The folder is
// LinkFolder when not empty; otherwise the user's desktop folder when
// OnDesktop is set, then, when InStartMenu is set, the user's Start-menu
// folder followed by "\" and SubFolder (created, one level only); with both
// flags the Start menu wins. Needs a single-threaded COM apartment.
//
// Raises TInstallError when the link is not written: the shell-link object
// cannot be made or lacks an interface, a "Shell Folders" value cannot be
// read as a string or is missing, the sub-folder cannot be made, or the
// link object refuses a value or cannot be saved. The message is the
// system's text for the error (without its final full stop), or "Erreur OLE"
// with the code where the system has none.
void CreateShortcut(const std::wstring& LinkName,     // file name without ".lnk"
                    const std::wstring& TargetPath,   // program the link starts
                    const std::wstring& Arguments,    // its command line, may be empty
                    const std::wstring& WorkingDir,   // may be empty
                    const std::wstring& LinkFolder,   // may be empty
                    const std::wstring& SubFolder,    // below the Start-menu folder
                    bool InStartMenu, bool OnDesktop);

// The Start-menu link of a program group: into "<Start Menu>\SubFolder" as
// CreateShortcut makes it where the Start-menu folder holds SubFolder's
// parent (the "programmes" of "programmes\TALVEN" on the French Windows
// before Vista); otherwise into the last level of SubFolder (created, one
// level) under the user's programs folder, the "Programs" value of the same
// "Shell Folders" key, which every Windows has under a name of its own.
// Raises as CreateShortcut, and when neither folder is registered.
void CreateStartMenuShortcut(const std::wstring& LinkName, const std::wstring& TargetPath,
                             const std::wstring& Arguments, const std::wstring& WorkingDir,
                             const std::wstring& SubFolder);
