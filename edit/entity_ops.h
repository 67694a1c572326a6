// Creating, editing, moving and deleting entities, and the world settings.
#pragma once

void createEntity();
void editEntity();
void moveEntity();
void deleteEntity();
void editWorldSettings();
