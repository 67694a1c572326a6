#include "edit/texture.h"

// Not built yet.
void setTexture() {}
int browseTextures(const char*, char*) { return 0; }
void resetTextureBrowser() {}
