#include "entity/entity_ops.h"

// Not built yet.
void createEntity() {}
void editEntity() {}
void moveEntity() {}
void deleteEntity() {}
