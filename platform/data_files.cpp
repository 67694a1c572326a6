/*
 * Turns a bare data file name into a path by trying a fixed list of folders in order, and words
 * the notice for a name that was not found. The program's own folder decides which folders join
 * the working folder in that list. Lookup and notice share the one list, so the folders a user
 * reads about are the ones searched. Names already told about are kept until they are reset.
 */
#include "platform/data_files.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

// Set by the build for this file alone (cmake/library.cmake).
#ifndef BRAXO_BUILD_FOLDER
#define BRAXO_BUILD_FOLDER ""
#endif
#ifndef BRAXO_ASSETS_FOLDER
#define BRAXO_ASSETS_FOLDER ""
#endif

namespace {

bool isFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // is passed over.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The running program's file, with symbolic links resolved: what
// /proc/self/exe names, or, where there is no /proc (a chroot, a sandbox),
// the path it was started by as the kernel passed it on. "" when neither.
std::string programFile() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no NUL and cuts silently, so a completely filled buffer may be a truncated
    // path and is not used.
    if (n > 0 && n < static_cast<ssize_t>(sizeof path)) return std::string(path, static_cast<size_t>(n));
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (started && realpath(started, resolved)) return resolved;
    return "";
}

// The folder of the running program.
std::string programFolder() {
    std::string exe = programFile();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

}  // namespace

std::vector<std::string> dataFolders(const std::string& programFolder, const std::string& buildFolder,
                                     const std::string& assetsFolder) {
    std::vector<std::string> folders = {"."};
    if (programFolder.empty()) return folders;
    folders.push_back(programFolder + "/../share/braxo");
    if (!buildFolder.empty() && programFolder == buildFolder) folders.push_back(assetsFolder);
    return folders;
}

std::string findDataFileIn(const std::vector<std::string>& folders, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + name;
        if (isFile(path)) return path;
    }
    return name;
}

namespace {
const std::vector<std::string>& programDataFolders() {
    // Built on the first call and then kept; "." still means the working folder at the time of
    // each lookup.
    static const std::vector<std::string> folders =
        dataFolders(programFolder(), BRAXO_BUILD_FOLDER, BRAXO_ASSETS_FOLDER);
    return folders;
}

std::vector<std::string> toldNames;
}  // namespace

std::string dataFilePath(const std::string& name) { return findDataFileIn(programDataFolders(), name); }

std::string missingFileNotice(const std::string& name, const std::string& path) {
    // With an error code, exists() returns false instead of throwing.
    std::error_code unreachable;
    if (std::filesystem::exists(path, unreachable)) return "";
    for (const std::string& told : toldNames)
        if (told == name) return "";
    toldNames.push_back(name);
    std::string text = "Not found: " + name;
    if (name.find('/') != std::string::npos) return text;
    text += " (looked in ";
    const std::vector<std::string>& folders = programDataFolders();
    for (size_t i = 0; i < folders.size(); i++) {
        if (i > 0) text += ", ";
        // Tidies the text alone: "/usr/bin/../share/braxo" is shown as "/usr/share/braxo".
        text += std::filesystem::path(folders[i]).lexically_normal().string();
    }
    return text + ")";
}

void resetMissingFileNotices() { toldNames.clear(); }
