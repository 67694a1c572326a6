// Creating, editing, moving and deleting entities, and the world settings.
#pragma once

void createEntity();
void editEntity();
void moveEntity();
void deleteEntity();
void editWorldSettings();
// The class chooser offers the class chosen last; this puts it back on the
// first class, as at program start.
void resetClassChooser();
