// The folders are floors: each may include only itself and the floors
// below it, so the level model never learns of a prompt, the formats
// never of a key, and nothing below the program reaches up into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each floor may include besides the standard library. core/ stands
// on nothing, not even the platform: the model is plain records.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {"platform"}},
    {"core", {"core"}},
    {"files", {"platform", "core", "files"}},
    {"view", {"platform", "core", "files", "view"}},
    {"edit", {"platform", "core", "files", "view", "edit"}},
    {"app", {"platform", "core", "files", "view", "edit", "app"}},
    {"tools", {"platform", "core", "files", "view", "edit", "app", "tools"}},
};

struct Include {
    std::string file;
    int line;
    std::string target;  // as written, between the quotes or brackets
    bool quoted;
};

std::vector<Include> includesOf(const fs::path& file, const std::string& shown) {
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        size_t at = text.find_first_not_of(" \t");
        if (at == std::string::npos || text.compare(at, 8, "#include") != 0) continue;
        size_t open = text.find_first_of("\"<", at + 8);
        if (open == std::string::npos) continue;
        size_t close = text.find(text[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos) continue;
        out.push_back({shown, line, text.substr(open + 1, close - open - 1), text[open] == '"'});
    }
    return out;
}

// Every include of every source and header of a floor, with where it stands.
std::vector<Include> includesOfFloor(const std::string& floor) {
    std::vector<Include> out;
    const fs::path root = fs::path(BRAXO_SOURCE_DIR) / floor;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string shown = fs::relative(e.path(), BRAXO_SOURCE_DIR).string();
        for (Include& i : includesOf(e.path(), shown)) out.push_back(i);
    }
    return out;
}

std::string floorOf(const std::string& target) {
    size_t slash = target.find('/');
    return slash == std::string::npos ? "" : target.substr(0, slash);
}

std::string where(const Include& i) { return i.file + ":" + std::to_string(i.line) + " includes " + i.target; }

TEST(Layers, EachFloorIncludesOnlyItselfAndTheFloorsBelow) {
    for (const auto& [floor, allowed] : kMayInclude) {
        std::vector<Include> all = includesOfFloor(floor);
        EXPECT_FALSE(all.empty()) << floor << "/ holds no include at all: the tree was not found";
        for (const Include& i : all) {
            if (!i.quoted) continue;
            EXPECT_TRUE(allowed.count(floorOf(i.target))) << where(i);
        }
    }
}

// A C++ standard header has no extension; the compiler's own vector
// intrinsics (<emmintrin.h>, <immintrin.h>) are the one kind of .h the
// model may use.
bool standardHeader(const std::string& target) {
    if (target.find('.') == std::string::npos && target.find('/') == std::string::npos) return true;
    const std::string intrin = "intrin.h";
    return target.size() > intrin.size() && target.compare(target.size() - intrin.size(), intrin.size(), intrin) == 0;
}

TEST(Layers, TheModelStandsOnTheStandardLibraryAlone) {
    for (const Include& i : includesOfFloor("core")) {
        if (i.quoted) continue;
        EXPECT_TRUE(standardHeader(i.target)) << where(i);
    }
}

// The rule itself must catch an arrow up, or the tests above prove nothing.
TEST(Layers, AnArrowUpIsSeen) {
    const fs::path dir = fs::temp_directory_path() / ("braxo-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const fs::path file = dir / "upward.cpp";
    std::ofstream(file) << "#include <cstdint>\n  #include \"edit/prompt.h\" // why\n#include <SDL.h>\n";
    std::vector<Include> found = includesOf(file, "upward.cpp");
    fs::remove_all(dir);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].target, "edit/prompt.h");
    EXPECT_EQ(found[1].line, 2);
    EXPECT_FALSE(kMayInclude.at("core").count(floorOf(found[1].target)));
    EXPECT_FALSE(kMayInclude.at("files").count(floorOf(found[1].target)));
    EXPECT_TRUE(standardHeader(found[0].target));
    EXPECT_FALSE(standardHeader(found[2].target));
}

}  // namespace
