#include "platform/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

// Set by the build for this file alone (cmake/library.cmake).
#ifndef BRAXO_BUILD_FOLDER
#define BRAXO_BUILD_FOLDER ""
#endif
#ifndef BRAXO_ASSETS_FOLDER
#define BRAXO_ASSETS_FOLDER ""
#endif

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of the running program, with symbolic links resolved.
std::string programFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string exe(path, static_cast<size_t>(n));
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

std::string dataFilePath(const std::string& name) {
    static const std::vector<std::string> folders =
        dataFolders(programFolder(), BRAXO_BUILD_FOLDER, BRAXO_ASSETS_FOLDER);
    return findDataFileIn(folders, name);
}
