// K: the problems of the level in memory on a page of their own, the
// check braxo-tool check runs, followed by what the last build reported:
// the compiler's warnings that name a line of the map (and so a brush or
// an entity) and the leak. Enter goes to the problem, Escape leaves.
#pragma once

struct BuildRun;

enum class BuildProblemKind { Warning, Leak };

// The last build's problems, kept until the next build starts.
void clearBuildProblems();
void addBuildProblem(BuildProblemKind kind, int brush, int entity, const char* text);
// The compiler's warnings in the build's log that name a line of the map
// file (as "NAME.map[line N]" or "NAME.map:N"), each with the brush or
// entity the export wrote on that line. The level is as the build
// exported it.
void readCompilerWarnings(const BuildRun& run);

// Which record the export wrote on line `line` (from 1) of the map text:
// the brush (and its face, when the line is a face line) and the entity
// (-1 for the world). False for a line outside every block.
struct MapLineOwner {
    int brush, face, entity;
};
bool mapLineOwner(const char* text, unsigned long size, int line, MapLineOwner& owner);

// The page, from the view the command loop shows (its angles, for the
// pan that brings a problem to the middle). False at Ctrl-Q.
bool showProblems(int yaw, int pitch);
