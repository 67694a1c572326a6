// The texture command and the texture browser over a WAD2 file.
#pragma once

// T in Face mode (one face) or Brush mode (all six faces).
void setTexture();
// The texture prompt, and the browser when nothing is typed: `name` (16
// bytes) is what the field starts from and what is chosen. False with
// `name` as it was when nothing was chosen.
bool askTexture(char* name);
// Shows the textures of the WAD2 file one at a time; Enter takes the one
// shown into textureName (16 bytes) and returns 1, Escape returns 0.
int browseTextures(const char* wadName, char* textureName);
// The browser starts on lump 1 again, as after program start.
void resetTextureBrowser();
