// Where the editor finds its data files (the font, the WAD of the palette
// and of the texture browser) when it may be started in any folder: the
// working folder first, so a user's own file wins; then the folder
// installed beside the program's bin/ (share/braxo/); then, for a program
// run from its build tree, the source's assets/.
#pragma once
#include <string>
#include <vector>

// The folders searched for `name`, in order, for a program that lives in
// `programFolder` ("" when unknown). `buildFolder` and `assetsFolder` are
// the build tree and its source's assets/: the last is searched only by a
// program in the first, so an installed copy never reads the sources.
std::vector<std::string> dataFolders(const std::string& programFolder, const std::string& buildFolder,
                                     const std::string& assetsFolder);

// The first `folder/name` that exists; `name` itself when it holds a '/'
// (a path is taken as it stands) or is found nowhere, so opening it fails
// as it always did.
std::string findDataFileIn(const std::vector<std::string>& folders, const std::string& name);

// The above for this program: its folder from /proc/self/exe, or without
// /proc from the path it was started by.
std::string dataFilePath(const std::string& name);

// What to tell a user once about a data file `name` that is not there:
// "Not found: NAME (looked in FOLDER, FOLDER)" with the folders searched,
// the first time it is asked for that name while nothing is at `path`
// (where the name was looked for); "" after, and "" while something is
// there (a file that could not be read is no missing one). For a name that
// holds a '/' it says only that the file is not there. A path that cannot
// be reached (a link loop, a folder that may not be searched) counts as
// nothing there; it never throws.
std::string missingFileNotice(const std::string& name, const std::string& path);
// Forgets which names were told about, as at program start.
void resetMissingFileNotices();
