// The editor's map export, screen and level checks for scripts and builds:
//   braxo-tool export LEVEL.brx [OUT.map | -]
//   braxo-tool render LEVEL.brx OUT.png [--yaw D --pitch D --scale S | --zoom Z --pan X,Y --mode M --current N
//                                        --points FILE]
//   braxo-tool preview LEVEL.brx OUT.png [--at X,Y,Z] [--yaw D] [--pitch D] [--points FILE]
//   braxo-tool check LEVEL.brx
//   braxo-tool info LEVEL.brx
//   braxo-tool import LEVEL.map OUT.brx
//   braxo-tool merge BASE.brx PART.brx|PART.map OUT.brx [--at X,Y,Z]
//   braxo-tool build LEVEL.brx [--play] [--config FILE]
// Each loads the level with the editor's own loader and works through the
// same code the editor runs, so the output is what the editor would give.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <vector>

#include "app/loop.h"
#include "app/startup.h"
#include "core/classes.h"
#include "core/world.h"
#include "edit/build_run.h"
#include "files/level_check.h"
#include "files/level_merge.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "platform/screenshot.h"
#include "platform/signals.h"
#include "view/frame.h"
#include "view/preview.h"
#include "view/trail.h"
#include "view/view.h"

namespace {

// Exit statuses, one per kind of outcome, for scripts to tell apart.
constexpr int EXIT_OK = 0;
// import and merge return it too, when something was left out.
constexpr int EXIT_PROBLEMS = 1;     // check found problems
constexpr int EXIT_USAGE = 2;        // bad arguments
constexpr int EXIT_NO_LEVEL = 3;     // the level file cannot be read
// Also the status for a point file with bad contents and for a part that cannot be merged.
constexpr int EXIT_BAD_LEVEL = 4;    // the level file is not a valid project file
constexpr int EXIT_CANNOT_WRITE = 5; // the output file cannot be written

// One row of the command table. `run` gets the arguments from the command's name on, so argv[0] is
// the name and the first argument proper is argv[1].
struct Command {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(int argc, char** argv);
};

// Declared ahead of the table because it holds their addresses, while their bodies look up their
// own row in it.
int runExport(int argc, char** argv);
int runRender(int argc, char** argv);
int runPreview(int argc, char** argv);
int runCheck(int argc, char** argv);
int runInfo(int argc, char** argv);
int runImport(int argc, char** argv);
int runMerge(int argc, char** argv);
int runBuild(int argc, char** argv);

// Both the overview and main's dispatch walk this table, so a row here is all that makes a command
// listed and reachable.
const Command kCommands[] = {
    {"export", "braxo-tool export LEVEL.brx [OUT.map | -]",
     "Writes the level as a map file, byte for byte what Ctrl-Z writes.\n"
     "OUT.map defaults to LEVEL with the extension .map in place of .brx;\n"
     "- writes it to the standard output, for a pipe. Only a regular file is\n"
     "replaced: a folder, a device, a FIFO or a socket is refused.\n",
     runExport},
    {"render",
     "braxo-tool render LEVEL.brx OUT.png [--yaw D] [--pitch D] [--scale S | --zoom Z] [--pan X,Y] [--mode M] "
     "[--current N] [--points FILE]",
     "Writes the editor's screen for the level and the view as an indexed PNG,\n"
     "byte for byte the frame the editor shows after loading it with Ctrl-L and\n"
     "setting the view with its keys. The palette and font come from base.wad\n"
     "and PC8X14, found as at the editor's start-up: in the current directory,\n"
     "else those installed with the program.\n"
     "  --yaw D, --pitch D  view angles in degrees, multiples of 15 in -180..165\n"
     "                      (start -150 and -120)\n"
     "  --scale S           the scale as the panel's zoom line reads it: 1/16 ...\n"
     "                      1/2, 1/1, 2/1 ... 64/1 (start 1/2)\n"
     "  --zoom Z            world units per pixel, one of the values the keys\n"
     "                      reach: 1/64 1/32 1/16 1/8 1/4 1/2 1 2 3 4 5 6 7 8 9\n"
     "                      10 11 12 13 14 15 16 (as a fraction or a decimal;\n"
     "                      start 2)\n"
     "  --pan X,Y           screen position of the view centre (start 320,240)\n"
     "  --mode M            move, vertex, linedef, face, brush or entity, or its\n"
     "                      key letter M V L F B E (start vertex)\n"
     "  --current N         the mode's selection: corner 0..7, edge 0..11, face\n"
     "                      0..5, or a brush or entity of the level; a level's\n"
     "                      own current brush and entity are kept otherwise\n"
     "  --points FILE       a point file's leak trail, drawn as the editor draws it\n",
     runRender},
    {"preview", "braxo-tool preview LEVEL.brx OUT.png [--at X,Y,Z] [--yaw D] [--pitch D] [--points FILE]",
     "Writes the textured preview of the level as an indexed PNG, byte for byte\n"
     "the screen the editor shows after loading it with Ctrl-L and pressing P\n"
     "and the preview's keys. The palette, font and textures are found as in\n"
     "the editor: in the current directory, else those installed with it.\n"
     "  --at X,Y,Z   the eye, in whole world units\n"
     "  --yaw D      the view's angle in degrees, 0 along +X, 90 along +Y\n"
     "  --pitch D    up or down in degrees, -90..90\n"
     "  --points FILE  a point file's leak trail, drawn where no wall hides it\n"
     "Without them, the camera P starts with: the first info_player_start,\n"
     "22 units above its origin, looking along its angle; without one, the\n"
     "centre of the level looking along +X.\n",
     runPreview},
    {"check", "braxo-tool check LEVEL.brx",
     "Lists, one line each, every problem a map compiler rejects or silently\n"
     "mangles: faces whose corners are not on one plane, brushes not convex,\n"
     "without volume or turned inside out, plane points on one line, two faces\n"
     "on one plane, faces of one brush mixing contents (liquid, sky, clip,\n"
     "origin, solid), texture names empty, too long, holding a blank, a quote\n"
     "or a character outside ASCII, or read as the map's syntax (a bracket or //\n"
     "at the start, a lone brace), brush entities whose brush does not exist or\n"
     "is another's. Exits 1 when it found any, 0 otherwise.\n",
     runCheck},
    {"info", "braxo-tool info LEVEL.brx",
     "Prints the counts of brushes and of entities by class, and the world settings.\n",
     runInfo},
    {"import", "braxo-tool import LEVEL.map OUT.brx",
     "Reads a map file, from this editor or another, and writes it as a project\n"
     "file that Ctrl-L opens. Every brush that is a six-sided solid shaped as a\n"
     "box (however sheared) with whole-unit corners is taken, every entity of the\n"
     "class table with the keys its class takes, and the world settings. Prints\n"
     "one line for everything it could not carry over, and a note for what it\n"
     "carried over differently: MAP:LINE: what. Exits 1 when something was left\n"
     "out, 4 (writing nothing) when the map has a syntax error.\n",
     runImport},
    {"merge", "braxo-tool merge BASE.brx PART.brx|PART.map OUT.brx [--at X,Y,Z]",
     "Adds the level PART (a project file, or a map file read as import reads it)\n"
     "to BASE and writes the two as OUT, as I in the editor inserts a level: the\n"
     "part's brushes and entities come after the base's, moved by --at (0,0,0\n"
     "without it), its brush entities keep their own brushes and its target,\n"
     "targetname and killtarget numbers are renumbered past the base's. BASE's\n"
     "world settings are kept. A part that does not fit whole is refused (4).\n"
     "Prints the map's import lines as import does; exits 1 when a map left\n"
     "something out.\n",
     runMerge},
    {"build", "braxo-tool build LEVEL.brx [--play] [--config FILE]",
     "Builds the level as F9 in the editor does: writes LEVEL.map beside it, the\n"
     "bytes Ctrl-Z writes, then runs the build's steps qbsp, vis and light in\n"
     "the level's folder, each as build.cfg says or found on PATH, and stops at\n"
     "the first that fails. Their output comes on stdout as it comes and goes\n"
     "into LEVEL-build.log. build.cfg is read from the level's folder, else from\n"
     "$XDG_CONFIG_HOME/braxo/ (~/.config/braxo/).\n"
     "  --play         then start the game build.cfg names, as Ctrl-F9 does\n"
     "  --config FILE  read FILE in place of build.cfg\n"
     "Exit status: 0 built, 1 a step failed, was killed or ran past its time\n"
     "limit (or the copy or the game's start failed), 4 a leak (the compiler\n"
     "wrote a point file), 3 the level could not be read or exported, 5 no\n"
     "compiler found, a configured program not found or a broken build.cfg,\n"
     "2 bad arguments.\n",
     runBuild},
};

const char kStatusHelp[] =
    "Exit status: 0 done, 1 check found problems or import left something out,\n"
    "2 bad arguments, 3 the level cannot be read, 4 the level is not a valid\n"
    "project file or map, 5 the output cannot be written (build: see its help).\n";

// Goes to stdout when help was asked for and to stderr after a usage error, so a script's captured
// output stays free of it.
void printOverview(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out, "  braxo-tool COMMAND --help\n%s", kStatusHelp);
}

// Every command's usage error: one line naming the fault, then the usage.
int usageError(const Command& c, const char* fault, const char* detail = "") {
    // `detail` follows `fault` with nothing between them, so a fault that takes a detail ends in a
    // space itself: "unknown option " and "--foo" print as "unknown option --foo".
    std::fprintf(stderr, "braxo-tool %s: %s%s\nusage: %s\n", c.name, fault, detail, c.usage);
    return EXIT_USAGE;
}

// A command's own row, for the usage line in its errors.
const Command& command(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return c;
    // Reached only by a name that is not in the table; the callers pass literals that are.
    return kCommands[0];
}

// Looks at all the arguments before the command reads them, so --help wins wherever it stands,
// even after a bad option or in the place of an option's value.
bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

int printHelp(const Command& c) {
    // A command with exit statuses of its own names them in its help.
    const char* status = std::strstr(c.help, "Exit status:") ? "" : kStatusHelp;
    std::printf("usage: %s\n%s%s", c.usage, c.help, status);
    return EXIT_OK;
}

// The reason of the last failed system call, when there is one.
const char* systemReason() { return errno != 0 ? std::strerror(errno) : "failed"; }

// The reason printed is errno as the failed call left it, so callers set errno to 0 before the
// call; a value left from earlier would name the wrong cause.
int cannotRead(const char* path) {
    std::fprintf(stderr, "braxo-tool: cannot read %s: %s\n", path, systemReason());
    return EXIT_NO_LEVEL;
}

// Loads the level as the editor's Ctrl-L would; on failure says why.
int loadLevel(const char* path) {
    // A failure that sets no errno then reads as "failed" and not as the reason of some earlier
    // call.
    errno = 0;
    LoadResult result = loadProjectFile(path);
    if (result.status == LoadStatus::Loaded) return EXIT_OK;
    if (result.status == LoadStatus::CannotOpen) return cannotRead(path);
    // The other statuses mean the file was opened but refused, so the loader's own reason is
    // printed in place of errno's.
    std::fprintf(stderr, "braxo-tool: %s is not a valid level: %s\n", path, result.reason);
    return EXIT_BAD_LEVEL;
}

// The leak trail of a point file, drawn as the editor draws it; none
// without one.
int loadPoints(const char* path) {
    // `path` is null without --points, so callers pass the option on without testing it.
    if (!path) return EXIT_OK;
    errno = 0;
    PointFileResult r = loadTrail(path);
    if (r.status == PointFileStatus::Loaded) return EXIT_OK;
    if (r.status == PointFileStatus::CannotOpen) return cannotRead(path);
    // A line above 0 is the one that could not be read as a point. Otherwise the fault lies with
    // the file as a whole and there is no line to name.
    if (r.line > 0) std::fprintf(stderr, "%s:%d: expected three numbers\n", path, r.line);
    else std::fprintf(stderr, "braxo-tool: %s holds no points or too many\n", path);
    return EXIT_BAD_LEVEL;
}

// A file written over the level would destroy it.
bool sameFile(const char* a, const char* b) {
    struct stat sa, sb;
    // Device and inode together identify a file, so two spellings of a path, a symbolic link or a
    // hard link all match. An output that does not exist yet fails stat and counts as different,
    // which lets the write go ahead.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Prints errno's reason as cannotRead does; the commands that write a file clear errno just before
// they try.
int cannotWrite(const char* path) {
    std::fprintf(stderr, "braxo-tool: cannot write %s: %s\n", path, systemReason());
    return EXIT_CANNOT_WRITE;
}

// A file that replaced the old one but whose folder could not be synced is
// written all the same: a warning, and the command goes on as done.
void warnIfUnconfirmed(const char* path) {
    if (!lastSaveConfirmed())
        std::fprintf(stderr, "braxo-tool: warning: %s saved; not confirmed on disk (its folder could not be synced)\n",
                     path);
}

// The map text on standard output, for a pipe; main reports a failed flush.
int exportToStandardOutput() {
    std::vector<char> text(mapSizeBound());
    // formatMap is given no level: it works on the one loadLevel left in the editor's shared
    // state. A length of 0 counts as a failure, and so does a short write.
    size_t length = formatMap(text.data(), text.size());
    if (length == 0 || std::fwrite(text.data(), 1, length, stdout) != length) return cannotWrite("the standard output");
    return EXIT_OK;
}

// The file arguments among a command's options.
struct Positionals {
    // Pointers into argv, not copies, in the order given: the level, then the output. Entries from
    // `count` on are null.
    const char* value[2];
    int count;
};

// A level and an output file among options that each take a value, read
// into `options` by `take`, which returns the fault or null. Returns 0, or
// the usage error's status.
template <typename Options>
int levelAndOutput(const Command& c, int argc, char** argv, Options& options,
                   const char* (*take)(const char* option, const char* value, Options& options), Positionals& files) {
    files = {{nullptr, nullptr}, 0};
    for (int i = 1; i < argc; i++) {
        // A lone "-" has nothing after the dash and is taken as a file name, not as an option.
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // Null when the option is the last argument; the `take` functions test for it first
            // and answer "missing value for ".
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (const char* fault = take(argv[i], value, options)) return usageError(c, fault, argv[i]);
            // Steps over the value whatever it begins with. In "--yaw -150" the -150 would
            // otherwise come up next and be refused as an unknown option.
            i++;
        } else if (files.count < 2) {
            files.value[files.count++] = argv[i];
        } else {
            return usageError(c, "too many files: ", argv[i]);
        }
    }
    if (files.count < 2) return usageError(c, "expected a level and an output file");
    return 0;
}

// ---- export ----

int runExport(int argc, char** argv) {
    const Command& c = command("export");
    // argc counts the command's name, so 2 is a level alone and 3 a level with an output.
    if (argc < 2 || argc > 3) return usageError(c, "expected a level and at most one output file");
    if (argv[1][0] == '-') return usageError(c, "unknown option ", argv[1]);
    // Only the exact "-" means standard output; anything longer that starts with a dash is refused
    // as an option below.
    const bool toStandardOutput = argc == 3 && std::strcmp(argv[2], "-") == 0;
    if (argc == 3 && argv[2][0] == '-' && !toStandardOutput) return usageError(c, "unknown option ", argv[2]);
    const char* level = argv[1];
    static char defaultOut[4096];
    const char* out = argc == 3 ? argv[2] : nullptr;
    // Derives the output's name from the level's: "e1m1.brx" has n = 8, cut to 4, and becomes
    // "e1m1.map". The extension matches in capitals too, and a name without it just gets .map
    // added.
    if (!out) {
        size_t n = std::strlen(level);
        if (n >= 4 && strcasecmp(level + n - 4, ".brx") == 0) n -= 4;
        // The 5 bytes are ".map" and its closing NUL, which the second memcpy brings along, so
        // `defaultOut` ends properly.
        if (n + 5 > sizeof defaultOut) return usageError(c, "level path too long");
        std::memcpy(defaultOut, level, n);
        std::memcpy(defaultOut + n, ".map", 5);
        out = defaultOut;
    }
    if (int status = loadLevel(level)) return status;
    // Standard output has no path to compare with the level, so this branch leaves before the
    // sameFile check.
    if (toStandardOutput) return exportToStandardOutput();
    // Has to come before the export: once the map has replaced the level, the level is gone.
    if (sameFile(level, out)) return usageError(c, "the output would replace the level itself: ", out);
    errno = 0;
    if (!exportMapFile(out)) return cannotWrite(out);
    warnIfUnconfirmed(out);
    return EXIT_OK;
}

// ---- render ----

struct RenderView {
    // The options are gathered here first and copied into the editor's state once the level is
    // loaded. Fields without an option keep the start values runRender fills in.
    int yaw, pitch;
    // World units per pixel, so a larger number shows the level smaller. Both --zoom and --scale
    // end up here.
    double zoom;
    int panX, panY;
    EditMode mode;
    // Means something only when `hasCurrent` is set, as 0 is a selection like any other.
    long current;
    bool hasCurrent;
    const char* points;
};

// A whole decimal number from min to max with nothing after it. `out` is written only on success.
// As with strtol, leading blanks and a sign are accepted.
bool parseLong(const char* text, long min, long max, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol tells an overflow from a true LONG_MAX or LONG_MIN only through errno, which it does
    // not clear itself.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Without digits strtol leaves `end` at the start of the text, so "abc" fails on the same test
    // as "12x".
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

// The editor turns the view in steps of 15 within -180..165.
bool parseAngle(const char* text, int& out) {
    long v;
    // The remainder test holds below zero too: -150 % 15 is 0 and passes, -100 % 15 is -10 and
    // fails. 180 is refused because -180 is the same direction.
    if (!parseLong(text, -180, 165, v) || v % 15 != 0) return false;
    out = static_cast<int>(v);
    return true;
}

// Compares exactly, with no tolerance. The help's steps are whole numbers and fractions over a
// power of two, which a double holds exactly, so "0.25" and "1/4" both match while 0.3 is refused,
// not rounded to a step.
bool reachableZoom(double z) {
    for (double step : kZoomSteps)
        if (z == step) return true;
    return false;
}

// Reads a decimal or a fraction. strtod takes "0.5" whole, but in "1/2" it stops at the slash, and
// then both sides are read again as whole numbers.
bool parseZoom(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    double z = std::strtod(text, &end);
    if (*end == '/') {
        long num = 0, den = 0;
        char numText[32];
        size_t n = static_cast<size_t>(end - text);
        // n is 0 for text such as "/2", which has no numerator. The upper bound leaves room for
        // the NUL.
        if (n == 0 || n >= sizeof numText) return false;
        std::memcpy(numText, text, n);
        numText[n] = '\0';
        // The lower bound of 1 also keeps the division below from dividing by zero.
        if (!parseLong(numText, 1, 64, num) || !parseLong(end + 1, 1, 64, den)) return false;
        z = static_cast<double>(num) / static_cast<double>(den);
    } else if (*end != '\0') {
        return false;
    }
    // Being in range is not enough: "2/4" gives 0.5 and passes, "3/4" gives 0.75 and does not. The
    // "inf" and "nan" that strtod accepts end here too, as they equal no step.
    if (!reachableZoom(z)) return false;
    out = z;
    return true;
}

// The panel's words for a zoom: "1/N" for zoom N, "N/1" for zoom 1/N.
bool parseScale(const char* text, double& out) {
    // A scale needs its slash and something before it; a plain "2" is refused here, though --zoom
    // takes it.
    const char* slash = text ? std::strchr(text, '/') : nullptr;
    if (!slash || slash == text) return false;
    char numText[32];
    size_t n = static_cast<size_t>(slash - text);
    if (n >= sizeof numText) return false;
    std::memcpy(numText, text, n);
    numText[n] = '\0';
    long num = 0, den = 0;
    if (!parseLong(numText, 1, 64, num) || !parseLong(slash + 1, 1, 64, den)) return false;
    // One side has to be 1, as the panel writes it, so "2/4" is refused even though its value is a
    // step.
    if (num != 1 && den != 1) return false;
    // Turned upside down, because the scale is pixels per unit and the zoom units per pixel: "1/2"
    // gives 2 / 1 = 2, and "4/1" gives 1 / 4 = 0.25.
    double z = static_cast<double>(den) / static_cast<double>(num);
    // The form alone lets through scales the keys cannot reach: "1/20" would be zoom 20, past the
    // last step, 16.
    if (!reachableZoom(z)) return false;
    out = z;
    return true;
}

// Far enough for any view of a level; near enough that no sum overflows.
constexpr long PAN_LIMIT = 1000000;

// `count` whole numbers within +-limit, separated by commas.
bool parseNumbers(const char* text, int count, long limit, int* out) {
    if (!text) return false;
    for (int i = 0; i < count; i++) {
        const char* end = std::strchr(text, ',');
        bool last = i == count - 1;
        // A comma has to follow each number but the last, and none may follow the last. With count
        // 2, "1" fails at i = 0 for want of a comma and "1,2,3" fails at i = 1 for having one.
        if (last != (end == nullptr)) return false;
        char part[32];
        size_t n = last ? std::strlen(text) : static_cast<size_t>(end - text);
        // Refuses an empty part, as in ",5", and one too long for the buffer and its NUL.
        if (n == 0 || n >= sizeof part) return false;
        std::memcpy(part, text, n);
        part[n] = '\0';
        long v;
        if (!parseLong(part, -limit, limit, v)) return false;
        // Numbers ahead of a bad one are stored already, so `out` counts only when the result is
        // true. The cast relies on `limit` fitting in an int.
        out[i] = static_cast<int>(v);
        if (!last) text = end + 1;
    }
    return true;
}

bool parsePan(const char* text, int& x, int& y) {
    // Read into a local pair first, so that x and y change together or not at all.
    int xy[2];
    if (!parseNumbers(text, 2, PAN_LIMIT, xy)) return false;
    x = xy[0];
    y = xy[1];
    return true;
}

// One edit mode under the two spellings --mode takes.
struct ModeName {
    const char* name;
    char key;
    EditMode mode;
};

// Read in both directions: parseMode goes from text to mode, modeName from mode to the word used
// in messages.
const ModeName kModeNames[] = {
    {"move", 'm', EditMode::Move},       {"vertex", 'v', EditMode::Vertex},
    {"linedef", 'l', EditMode::Linedef}, {"face", 'f', EditMode::Face},
    {"brush", 'b', EditMode::Brush},     {"entity", 'e', EditMode::Entity},
};

bool parseMode(const char* text, EditMode& out) {
    if (!text) return false;
    for (const ModeName& m : kModeNames) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "V" and "v" both
        // match. The first test keeps the empty string from being read past its NUL.
        bool isKey = text[0] != '\0' && text[1] == '\0' && (text[0] | 0x20) == m.key;
        if (strcasecmp(text, m.name) == 0 || isKey) {
            out = m.mode;
            return true;
        }
    }
    return false;
}

const char* modeName(EditMode mode) {
    for (const ModeName& m : kModeNames)
        if (m.mode == mode) return m.name;
    return "?";
}

// The highest selection the mode's + key reaches; -1 when it selects nothing.
long lastSelection(EditMode mode) {
    switch (mode) {
    case EditMode::Move: return -1;
    case EditMode::Vertex: return kCornerCount - 1;
    case EditMode::Linedef: return kEdgeCount - 1;
    case EditMode::Face: return kFaceCount - 1;
    // With no brushes the answer is still 0 and not -1, so "--current 0" is accepted on an empty
    // level and 1 is refused. Entities work the same way.
    case EditMode::Brush: return editorState.brushCount > 0 ? editorState.brushCount - 1 : 0;
    case EditMode::Entity: return editorState.entityCount > 0 ? editorState.entityCount - 1 : 0;
    }
    return -1;
}

// Checks nothing itself: n must already lie within lastSelection for the same mode.
void setSelection(EditMode mode, int n) {
    EditorState& s = editorState;
    switch (mode) {
    case EditMode::Move: break;
    case EditMode::Vertex: s.currentVertex = n; break;
    case EditMode::Linedef: s.currentEdge = n; break;
    case EditMode::Face: s.currentFace = n; break;
    case EditMode::Brush: s.currentBrush = n; break;
    case EditMode::Entity: s.currentEntity = n; break;
    }
}

// Takes one option and its value; returns the fault, or null.
const char* renderOption(const char* option, const char* value, RenderView& v) {
    // Tested ahead of the option's name, so the parsers and the stored path below get a real
    // value.
    if (!value) return "missing value for ";
    if (std::strcmp(option, "--yaw") == 0) return parseAngle(value, v.yaw) ? nullptr : "bad angle for ";
    if (std::strcmp(option, "--pitch") == 0) return parseAngle(value, v.pitch) ? nullptr : "bad angle for ";
    if (std::strcmp(option, "--zoom") == 0) return parseZoom(value, v.zoom) ? nullptr : "bad zoom for ";
    // Writes the same field as --zoom, so when both are given the later one counts.
    if (std::strcmp(option, "--scale") == 0) return parseScale(value, v.zoom) ? nullptr : "bad scale for ";
    if (std::strcmp(option, "--pan") == 0) return parsePan(value, v.panX, v.panY) ? nullptr : "bad X,Y for ";
    if (std::strcmp(option, "--mode") == 0) return parseMode(value, v.mode) ? nullptr : "bad mode for ";
    // Only the path is kept here; loadPoints opens the file after the level is in.
    if (std::strcmp(option, "--points") == 0) return (v.points = value), nullptr;
    if (std::strcmp(option, "--current") == 0) {
        // MAX_BRUSHES is just a first bound. The true one depends on the mode and on the level, so
        // runRender checks the number again after loading.
        v.hasCurrent = parseLong(value, 0, MAX_BRUSHES, v.current);
        return v.hasCurrent ? nullptr : "bad number for ";
    }
    return "unknown option ";
}

int runRender(int argc, char** argv) {
    const Command& c = command("render");
    const EditorState& s = kStartState;
    // The defaults are the editor's own start values, so a render without options shows its
    // opening view.
    RenderView view = {kStartView.yaw, kStartView.pitch, s.zoom, s.panX, s.panY, s.mode, 0, false, nullptr};
    Positionals files;
    // The arguments are all read before graphics start or a file is opened, so a mistyped option
    // costs nothing.
    if (int status = levelAndOutput(c, argc, argv, view, renderOption, files)) return status;
    const char* level = files.value[0];
    const char* out = files.value[1];

    // Start-up as the editor runs it, the title aside: settings, mode, font,
    // palette, texture names. Then the level, as Ctrl-L loads it.
    setStartSettings();
    initGraphics();
    if (int status = loadLevel(level)) return status;
    // Waits for the load because the last brush or entity is known only then: a level of 3 brushes
    // takes 0 to 2. It also waits for the complete options, since --mode may stand after
    // --current.
    if (view.hasCurrent) {
        long last = lastSelection(view.mode);
        if (last < 0) return usageError(c, "--current selects nothing in mode ", modeName(view.mode));
        if (view.current > last) return usageError(c, "--current beyond the last in mode ", modeName(view.mode));
        setSelection(view.mode, static_cast<int>(view.current));
    }
    if (int status = loadPoints(view.points)) return status;
    if (sameFile(level, out)) return usageError(c, "the output would replace the level itself: ", out);

    // Copied in after the load, so that nothing the loader sets can override what the options
    // asked for.
    viewAngles = {view.yaw, view.pitch};
    editorState.zoom = view.zoom;
    editorState.panX = view.panX;
    editorState.panY = view.panY;
    editorState.mode = view.mode;
    // Has to run before the draw, so that the frame shows the angles just set.
    transformView(viewAngles.yaw, viewAngles.pitch);
    drawScreen();
    errno = 0;
    if (!writeScreenshotPng(out)) return cannotWrite(out);
    return EXIT_OK;
}

// ---- preview ----

struct PreviewOptions {
    // These flags tell a value that was given from one that was not, since 0 is a valid coordinate
    // and a valid angle. What is not given stays as startCamera has it.
    bool hasAt, hasYaw, hasPitch;
    int at[3];
    int yaw, pitch;
    const char* points;
};

const char* previewOption(const char* option, const char* value, PreviewOptions& o) {
    if (!value) return "missing value for ";
    long v;
    if (std::strcmp(option, "--at") == 0) {
        // Three whole numbers, in the order X, Y, Z, each within CAMERA_LIMIT of zero.
        o.hasAt = parseNumbers(value, 3, CAMERA_LIMIT, o.at);
        return o.hasAt ? nullptr : "bad X,Y,Z for ";
    }
    if (std::strcmp(option, "--yaw") == 0) {
        o.hasYaw = parseLong(value, -360, 360, v);
        o.yaw = static_cast<int>(v);
        return o.hasYaw ? nullptr : "bad angle for ";
    }
    if (std::strcmp(option, "--pitch") == 0) {
        o.hasPitch = parseLong(value, -90, 90, v);
        o.pitch = static_cast<int>(v);
        return o.hasPitch ? nullptr : "bad angle for ";
    }
    if (std::strcmp(option, "--points") == 0) return (o.points = value), nullptr;
    return "unknown option ";
}

int runPreview(int argc, char** argv) {
    const Command& c = command("preview");
    // The empty braces clear all the fields, so the flags start false and `points` starts null.
    PreviewOptions options{};
    Positionals files;
    if (int status = levelAndOutput(c, argc, argv, options, previewOption, files)) return status;
    const char* level = files.value[0];
    const char* out = files.value[1];
    setStartSettings();
    initGraphics();
    if (int status = loadLevel(level)) return status;
    if (int status = loadPoints(options.points)) return status;
    if (sameFile(level, out)) return usageError(c, "the output would replace the level itself: ", out);

    // Asked for only after the load, because the camera's place comes from the level: its first
    // player start, or else its centre.
    Camera camera = startCamera();
    // --at moves the eye alone; the start camera's angles are carried over, and the next two lines
    // replace them only when asked to.
    if (options.hasAt) camera = {options.at[0], options.at[1], options.at[2], camera.yaw, camera.pitch};
    if (options.hasYaw) camera.yaw = options.yaw;
    if (options.hasPitch) camera.pitch = options.pitch;
    static TextureSet textures;
    loadPreviewTextures(textures);
    drawPreviewScreen(camera, textures);
    errno = 0;
    if (!writeScreenshotPng(out)) return cannotWrite(out);
    return EXIT_OK;
}

// ---- check ----

void printProblem(const LevelProblem& p, void*) {
    char line[256];
    describeProblem(p, line, sizeof line);
    std::printf("%s\n", line);
}

// Shared by check and info, which take no options of their own. On 0 the level is in the editor's
// state, where both commands go on to read it.
int singleLevel(const Command& c, int argc, char** argv) {
    if (argc != 2) return usageError(c, "expected one level file");
    if (argv[1][0] == '-') return usageError(c, "unknown option ", argv[1]);
    return loadLevel(argv[1]);
}

int runCheck(int argc, char** argv) {
    if (int status = singleLevel(command("check"), argc, argv)) return status;
    // The problems are printed as they are found; what comes back is their count.
    int problems = checkLevel(printProblem, nullptr);
    if (problems == 0) return EXIT_OK;
    // Flushed first, so that the summary on stderr follows the list when both go to the same
    // terminal or file.
    std::fflush(stdout);
    // On stderr, so that stdout holds one line per problem and nothing else.
    std::fprintf(stderr, "braxo-tool: %d problem%s in %s\n", problems, problems == 1 ? "" : "s", argv[1]);
    return EXIT_PROBLEMS;
}

// ---- info ----

// A stored text up to its width; bytes that would break the line shown as ?.
void printField(const char* label, const char* field, int width) {
    std::printf("%s", label);
    for (int i = 0, n = fieldLength(field, width); i < n; i++) {
        // Where char is signed, a byte of 128 or more is negative and would pass for a control
        // character below. Unsigned, it is printed as it is.
        unsigned char ch = static_cast<unsigned char>(field[i]);
        std::putchar(ch < ' ' || ch == 127 ? '?' : ch);
    }
    std::putchar('\n');
}

int runInfo(int argc, char** argv) {
    if (int status = singleLevel(command("info"), argc, argv)) return status;
    const EditorState& s = editorState;
    // One flag per brush and not a running count, so a brush that two entities name is counted
    // once.
    static bool owned[MAX_BRUSHES];
    int classCount[ENTITY_CLASS_COUNT] = {};
    for (int j = 0; j < s.entityCount; j++) {
        const Entity& e = entities[j];
        classCount[e.classIndex]++;  // the loader refuses classes beyond the table
        // Only a class with a brush field can own a brush. An index at or past the brush count is
        // passed over: with 10 brushes, 9 is marked and 10 is not.
        if ((kEntityClasses[e.classIndex].fieldMask & FieldBrush) &&
            e.brushIndex < static_cast<uint32_t>(s.brushCount))
            owned[e.brushIndex] = true;
    }
    int hidden = 0, inEntities = 0;
    for (int i = 0; i < s.brushCount; i++) {
        // Adds 1 for any value of `hidden` but 0, whatever the value is.
        hidden += brushes[i].hidden != 0;
        inEntities += owned[i];
    }
    std::printf("brushes: %d (%d hidden, %d in brush entities)\n", s.brushCount, hidden, inEntities);
    std::printf("entities: %d\n", s.entityCount);
    // Walks the class table, so the lines come in its order; classes the level does not use are
    // left out.
    for (int k = 0; k < ENTITY_CLASS_COUNT; k++)
        if (classCount[k] > 0) std::printf("  %s: %d\n", kEntityClasses[k].classname, classCount[k]);
    const WorldSettings& w = worldSettings;
    std::printf("world:\n");
    // The size of the whole array is the most printField may read of it.
    printField("  wad: ", w.wad, sizeof w.wad);
    printField("  message: ", w.message, sizeof w.message);
    std::printf("  worldtype: %d\n  sounds: %d\n  light: %u\n", w.worldtype, w.sounds, static_cast<unsigned>(w.light));
    std::printf("current brush: %d\ncurrent entity: %d\n", s.currentBrush, s.currentEntity);
    return EXIT_OK;
}

// ---- import ----

void printImportNote(const ImportNote& note, void* context) {
    // The path that runImport or runMerge passed in, printed so that each line reads PATH:LINE:
    // and then the text.
    const char* map = static_cast<const char*>(context);
    // Only what was carried over differently gets the "note: " mark, so a script can tell it from
    // what was left out.
    std::printf("%s:%d: %s%s\n", map, note.line, note.kind == ImportNoteKind::Note ? "note: " : "", note.text);
}

int runImport(int argc, char** argv) {
    const Command& c = command("import");
    if (argc != 3) return usageError(c, "expected a map file and an output file");
    for (int i = 1; i < 3; i++)
        if (argv[i][0] == '-') return usageError(c, "unknown option ", argv[i]);
    const char* map = argv[1];
    const char* out = argv[2];
    // Has to come before the import, because importMapFile both reads the map and writes the
    // output within the one call.
    if (sameFile(map, out)) return usageError(c, "the output would replace the map itself: ", out);
    errno = 0;
    // The cast is there because the context is a plain void pointer; printImportNote turns it back
    // to const and only reads it.
    ImportResult r = importMapFile(map, out, printImportNote, const_cast<char*>(map));
    switch (r.status) {
    case ImportStatus::CannotRead:
        // When the system gave no reason, errno is still the 0 set above and the size is named as
        // the cause.
        std::fprintf(stderr, "braxo-tool: cannot read %s: %s\n", map, errno != 0 ? systemReason() : "too large");
        return EXIT_NO_LEVEL;
    case ImportStatus::SyntaxError:
        std::fprintf(stderr, "%s:%d: %s\n", map, r.line, r.error);
        return EXIT_BAD_LEVEL;
    case ImportStatus::CannotWrite: return cannotWrite(out);
    case ImportStatus::Imported: warnIfUnconfirmed(out); break;
    }
    // The output has been written by now in either case; status 1 only says that it does not hold
    // everything the map did.
    if (r.leftOut == 0) return EXIT_OK;
    // As in check, the lines on stdout have to come out before the summary.
    std::fflush(stdout);
    std::fprintf(stderr, "braxo-tool: %d thing%s of %s left out\n", r.leftOut, r.leftOut == 1 ? "" : "s", map);
    return EXIT_PROBLEMS;
}

// ---- merge ----

constexpr long OFFSET_LIMIT = 65535;

// Loads the base into the editor's state, adds the part to it there and saves the result as a
// third file. Neither input is written.
int runMerge(int argc, char** argv) {
    const Command& c = command("merge");
    const char* files[3];
    int count = 0;
    // Without --at the part is added where its own coordinates put it.
    int offset[3] = {0, 0, 0};
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--at") == 0) {
            if (i + 1 >= argc) return usageError(c, "missing value for ", argv[i]);
            if (!parseNumbers(argv[i + 1], 3, OFFSET_LIMIT, offset)) return usageError(c, "bad X,Y,Z for ", argv[i]);
            // Steps over the value, so that "-64,0,0" after --at is not taken for an option.
            i++;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usageError(c, "unknown option ", argv[i]);
        } else if (count < 3) {
            files[count++] = argv[i];
        } else {
            return usageError(c, "too many files: ", argv[i]);
        }
    }
    if (count < 3) return usageError(c, "expected a base level, a part and an output file");
    const char* base = files[0];
    const char* part = files[1];
    const char* out = files[2];
    // Both inputs are checked before anything is loaded, as the save at the end would replace
    // whichever one matched.
    if (sameFile(base, out) || sameFile(part, out))
        return usageError(c, "the output would replace one of the levels: ", out);
    if (int status = loadLevel(base)) return status;
    errno = 0;
    // Works on the base already in memory, so loadLevel has to come first. `part` is passed again
    // as the name printed before each note.
    MergeResult r = mergeLevelFile(part, offset, printImportNote, const_cast<char*>(part));
    switch (r.status) {
    case MergeStatus::Merged: break;
    case MergeStatus::CannotRead: return cannotRead(part);
    case MergeStatus::NotALevel: return usageError(c, "not a .brx or .map file: ", part);
    // These three differ only in the reason, which the result carries as text.
    case MergeStatus::BadFile:
    case MergeStatus::TooMany:
    case MergeStatus::TooManyNames:
        std::fprintf(stderr, "braxo-tool: %s cannot be merged: %s\n", part, r.reason);
        return EXIT_BAD_LEVEL;
    }
    errno = 0;
    // Reached only when the merge went through: a refused part returns above, and the output file
    // is then left untouched.
    if (!saveProjectFile(out)) return cannotWrite(out);
    warnIfUnconfirmed(out);
    if (r.leftOut == 0) return EXIT_OK;
    std::fflush(stdout);
    std::fprintf(stderr, "braxo-tool: %d thing%s of %s left out\n", r.leftOut, r.leftOut == 1 ? "" : "s", part);
    return EXIT_PROBLEMS;
}

// ---- build ----

constexpr int EXIT_STEP_FAILED = 1;
// For build, 4 and 5 mean something else than for the other commands, where they are
// EXIT_BAD_LEVEL and EXIT_CANNOT_WRITE.
constexpr int EXIT_LEAK = 4;
constexpr int EXIT_NO_BUILD = 5;
// How long a round of the build waits for output before it looks for a
// signal again.
constexpr int BUILD_ROUND_MS = 50;

void echoOutput(const char* data, size_t size) {
    std::fwrite(data, 1, size, stdout);
    // stdout is buffered in blocks when it is a pipe or a file; without the flush a slow step
    // would seem silent until the buffer filled.
    std::fflush(stdout);
}

int buildExitStatus(const BuildRun& run) {
    switch (run.outcome) {
    case BuildOutcome::Built:
        // A level that built can still end in 1, when --play asked for the game and it was not
        // found or did not start.
        return run.game == GameStart::NotFound || run.game == GameStart::CannotStart ? EXIT_STEP_FAILED : EXIT_OK;
    case BuildOutcome::Leak: return EXIT_LEAK;
    case BuildOutcome::BadConfig:
    case BuildOutcome::NotFound:
    case BuildOutcome::NoCompiler: return EXIT_NO_BUILD;
    case BuildOutcome::CannotExport:
    // Both share 3 with a level that cannot be read: the build never got what it needed to go on.
    case BuildOutcome::CannotWriteLog: return EXIT_NO_LEVEL;
    // Takes in the outcomes not named above, such as a step that failed.
    default: return EXIT_STEP_FAILED;
    }
}

// Loads the level, prepares the build, writes the map and only then runs the steps. A missing
// program or a broken build.cfg is thus reported before any map is written.
int runBuild(int argc, char** argv) {
    const Command& c = command("build");
    const char* level = nullptr;
    // Stays null without --config; prepareBuild gets it either way.
    const char* config = nullptr;
    bool play = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--play") == 0) play = true;
        else if (std::strcmp(argv[i], "--config") == 0) {
            if (i + 1 >= argc) return usageError(c, "missing value for ", argv[i]);
            config = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') return usageError(c, "unknown option ", argv[i]);
        else if (level) return usageError(c, "too many files: ", argv[i]);
        else level = argv[i];
    }
    if (!level) return usageError(c, "expected a level file");
    // The level's path without its extension: its folder and its name.
    static char stem[BUILD_PATH_MAX];
    size_t n = std::strlen(level);
    // "levels/e1.brx" has n = 13, cut to 9, which leaves the stem "levels/e1". A path without the
    // extension is used whole.
    if (n >= 4 && strcasecmp(level + n - 4, ".brx") == 0) n -= 4;
    // Catches ".brx", where n falls to 0, and "maps/.brx", where only the folder would be left.
    if (n == 0 || level[n - 1] == '/') return usageError(c, "no level name in ", level);
    // A length equal to the buffer's is refused too, as the NUL needs the last byte.
    if (n >= sizeof stem) return usageError(c, "level path too long: ", level);
    std::memcpy(stem, level, n);
    stem[n] = '\0';
    static BuildLevel paths;
    if (!setBuildLevelPath(paths, stem)) return usageError(c, "level path too long: ", level);

    // Every load failure is 3 here, a damaged level included, because 4 would tell a script that
    // the level leaks.
    if (loadLevel(level) != EXIT_OK) return EXIT_NO_LEVEL;
    static BuildRun run;
    run.echo = echoOutput;
    // Running is the go-ahead. Any other outcome ends the command here, with its message on stderr
    // and its own exit status.
    if (prepareBuild(run, paths, config, play) != BuildOutcome::Running) {
        std::fprintf(stderr, "braxo-tool: %s\n", run.message);
        return buildExitStatus(run);
    }
    // The two names differ, but a link can still make them one file.
    if (sameFile(level, paths.map)) return usageError(c, "the map would replace the level itself: ", paths.map);
    errno = 0;
    if (!exportMapFile(paths.map)) {
        std::fprintf(stderr, "braxo-tool: cannot write %s: %s\n", paths.map, systemReason());
        // Not the 5 that other commands give for a failed write, as 5 here means that no build was
        // possible.
        return EXIT_NO_LEVEL;
    }
    warnIfUnconfirmed(paths.map);
    // The steps run in groups of their own, out of the terminal's reach:
    // an interrupt here ends them too.
    catchQuitSignals();
    // Comes after the signals are caught, so an interrupt during the first step is already
    // noticed.
    BuildOutcome outcome = startBuild(run);
    while (outcome == BuildOutcome::Running) {
        // A cancel does not leave the loop: polling goes on until the run reports an outcome other
        // than Running.
        if (quitRequested()) cancelBuild(run);
        outcome = pollBuild(run, BUILD_ROUND_MS);
    }
    releaseQuitSignals();
    // The shell's convention for a program ended by a signal: an interrupt, signal 2, gives 130.
    // Tested before the outcome, so that a cancelled build is not reported as a failed step.
    if (quitSignal() != 0) return 128 + quitSignal();
    if (outcome == BuildOutcome::CannotWriteLog) std::fprintf(stderr, "braxo-tool: %s\n", run.message);
    return buildExitStatus(run);
}

}  // namespace

// Finds the command's row by exact name and hands it the arguments from that name on.
int main(int argc, char** argv) {
    if (argc < 2) {
        printOverview(stderr);
        return EXIT_USAGE;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
        printOverview(stdout);
        return EXIT_OK;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(c.name, name) != 0) continue;
        // Answered here for all the commands, before any of them looks at its arguments.
        if (wantsHelp(argc - 1, argv + 1)) return printHelp(c);
        int status = c.run(argc - 1, argv + 1);
        // Output still in the buffer can fail as late as this, on a full disk for instance. A
        // command that failed already keeps its own status, which says more.
        if (std::fflush(stdout) != 0 && status == EXIT_OK) {
            std::fprintf(stderr, "braxo-tool: cannot write the standard output\n");
            return EXIT_CANNOT_WRITE;
        }
        return status;
    }
    std::fprintf(stderr, "braxo-tool: unknown command %s\n", name);
    printOverview(stderr);
    return EXIT_USAGE;
}
