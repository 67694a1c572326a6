#include "entity/entity_ops.h"

// Not built yet.
void editWorldSettings() {}
