// The .brx project file: save and load the whole level.
#pragma once

void saveProject();
void loadProject();
