// Ctrl-T: the texture alignment of the current face (Face mode) or of all
// six faces of the current brush (Brush mode), asked value by value.
#pragma once

void setAlignment();
