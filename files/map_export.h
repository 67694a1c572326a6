// The .map text file for the game's map compiler.
#pragma once

// Ctrl-Z: asks for a file name and writes the level as a map file.
void exportMap();
