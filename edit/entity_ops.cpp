#include "edit/entity_ops.h"

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/fields.h"
#include "core/world.h"
#include "edit/prompt.h"
#include "platform/keyboard.h"

namespace {

using F = EntityFieldId;

enum class Check { None, Brush, Angle };

struct PromptRow {
    EntityFieldId field;
    Check check;
};

// The order both create and edit ask in. Health and count come right after
// delay, not in the order of their bits; the message's question ends it.
const PromptRow kPromptOrder[] = {
    {F::brushIndex, Check::Brush}, {F::originX, Check::None},    {F::originY, Check::None},
    {F::originZ, Check::None},     {F::angle, Check::Angle},     {F::spawnflags, Check::None},
    {F::light, Check::None},       {F::style, Check::None},      {F::killtarget, Check::None},
    {F::target, Check::None},      {F::targetname, Check::None}, {F::delay, Check::None},
    {F::health, Check::None},      {F::count, Check::None},      {F::speed, Check::None},
    {F::sounds, Check::None},      {F::wait, Check::None},       {F::lip, Check::None},
    {F::height, Check::None},      {F::dmg, Check::None},        {F::mangleX, Check::None},
    {F::mangleY, Check::None},     {F::mangleZ, Check::None},    {F::map, Check::None},
    {F::useMessage, Check::None},
};

bool passes(Check check, const Entity& e, bool creating) {
    switch (check) {
    case Check::None: return true;
    case Check::Angle: return e.angle >= -2 && e.angle <= 359;
    // As unsigned numbers, so a typed -1 fails. Edit stores any value.
    case Check::Brush: return !creating || e.brushIndex < static_cast<uint32_t>(editorState.brushCount);
    }
    return true;
}

// Every field takes the int the number field returns by plain conversion:
// 32-bit fields keep it whole, 16-bit fields keep its low 16 bits.
// Create offers 0 every time; edit offers what the field holds, so a
// refused value comes back as the default and Enter refuses it again.
// Each ask returns at once at Escape or a quit request, the field as it was.
void askNumber(const EntityField& f, Check check, Entity& e, bool creating) {
    do {
        int defaultValue = creating ? 0 : static_cast<int>(fieldNumber(e, f));
        int typed = promptNumber(f.prompt, defaultValue, f.digits);
        if (commandStopped()) return;
        storeWrapped(e, f, typed);
        clearPromptLine(PROMPT_Y);
    } while (!passes(check, e, creating));
}

void askMap(const EntityField& f, Entity& e, bool creating) {
    promptText(f.prompt, f.bytes - 1, fieldText(e, f));
    if (commandStopped()) return;
    if (!creating) clearTopLine();
    clearPromptLine(PROMPT_Y);
}

void askMessage(Entity& e) {
    const bool useMessage = askYesNo(entityField(F::useMessage).prompt);
    if (commandStopped()) return;
    clearPromptLine(PROMPT_Y);
    if (!useMessage) {
        e.useMessage = 0;
        return;
    }
    e.useMessage = 1;
    const EntityField& text = entityField(F::message);
    drawPrompt(text.prompt);
    readText(0, 0, text.bytes - 1, fieldText(e, text));
    if (commandStopped()) return;
    clearTopLine();
    clearPromptLine(PROMPT_Y);
}

void askField(const PromptRow& row, Entity& e, bool creating) {
    const EntityField& f = entityField(row.field);
    if (row.field == F::useMessage) askMessage(e);
    else if (f.isText) askMap(f, e, creating);
    else askNumber(f, row.check, e, creating);
}

// False when Escape or a quit request ended a field.
bool askFields(Entity& e, FieldMask mask, bool creating) {
    for (const PromptRow& row : kPromptOrder) {
        if (mask & entityField(row.field).bit) askField(row, e, creating);
        if (commandStopped()) return false;
    }
    return true;
}

// The class the chooser offers first: the one chosen last.
int lastChosenClass = 0;

constexpr int kClassJump = 10;
constexpr int kTypedMax = 31;

// The first class whose name starts with `typed` (any case), or -1.
int classStartingWith(const char* typed, int length) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++) {
        const char* name = kEntityClasses[i].classname;
        int k = 0;
        while (k < length && name[k] != '\0' && lowerAscii(name[k]) == lowerAscii(typed[k])) k++;
        if (k == length) return i;
    }
    return -1;
}

int clampClass(int index) {
    if (index < 0) return 0;
    return index < ENTITY_CLASS_COUNT ? index : ENTITY_CLASS_COUNT - 1;
}

// Typed characters jump to the first class starting with them all (one
// that no class continues is not taken); Backspace takes one back. The
// arrows step one class (Right, Left) or ten (Down, Up), without
// wrapping, and start the typing afresh.
struct Chooser {
    int index;
    char typed[kTypedMax + 1];
    int length;
};

void chooserArrow(Chooser& c, int scan) {
    if (scan == SCAN_RIGHT) c.index = clampClass(c.index + 1);
    if (scan == SCAN_LEFT) c.index = clampClass(c.index - 1);
    if (scan == SCAN_DOWN) c.index = clampClass(c.index + kClassJump);
    if (scan == SCAN_UP) c.index = clampClass(c.index - kClassJump);
    c.length = 0;
}

void chooserType(Chooser& c, int key) {
    if (key == KEY_BACKSPACE) {
        if (c.length > 0) c.length--;
        if (c.length > 0) c.index = classStartingWith(c.typed, c.length);
        return;
    }
    if (key < 33 || key > 126 || c.length == kTypedMax) return;
    c.typed[c.length] = static_cast<char>(key);
    int found = classStartingWith(c.typed, c.length + 1);
    if (found < 0) return;
    c.length++;
    c.index = found;
}

// Enter takes the class shown. -1 at a quit request or at Escape, which
// cancels the command.
int chooseClass() {
    drawPrompt("Select entity to add:", HEADING_Y);
    Chooser c = {clampClass(lastChosenClass), {}, 0};
    drawPrompt(kEntityClasses[c.index].classname);
    for (;;) {
        int key = readKey();
        if (key == KEY_ESCAPE) cancelCommand();
        if (commandStopped()) return -1;
        if (key == KEY_ENTER) {
            lastChosenClass = c.index;
            return c.index;
        }
        if (key == 0) {
            int scan = readKey();
            if (commandStopped()) return -1;
            chooserArrow(c, scan);
        } else {
            chooserType(c, key);
        }
        clearPromptLine(PROMPT_Y);
        drawPrompt(kEntityClasses[c.index].classname);
    }
}

void refuse(const char* message22) {
    clearPromptLine(PROMPT_Y);
    showPromptMessage(message22);
}

// The slot edit and move work on: the current entity, when it is in use
// (a slot past the count is no entity).
Entity* currentSlot() {
    const EditorState& s = editorState;
    int i = s.currentEntity;
    return i >= 0 && i < s.entityCount && i < MAX_ENTITIES ? &entities[i] : nullptr;
}

int32_t Entity::*const kOrigin[3] = {&Entity::originX, &Entity::originY, &Entity::originZ};

// Origins are 32-bit; repeated moves wrap instead of overflowing.
int32_t addWrapped(int32_t value, int offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset));
}

}  // namespace

void resetClassChooser() { lastChosenClass = 0; }

void createEntity() {
    EditorState& s = editorState;
    if (s.entityCount < 0 || s.entityCount >= MAX_ENTITIES) {
        refuse("Too many entities!    ");
        return;
    }
    int index = chooseClass();
    if (index < 0) return;
    FieldMask mask = kEntityClasses[index].fieldMask;
    // No value could pass the brush check, so the prompt would never end.
    if ((mask & FieldBrush) && s.brushCount <= 0) {
        refuse("No brush to attach!   ");
        return;
    }
    // Filled in place; a quit during the fields puts the slot past the
    // count back as it was, so an entity never made changes nothing (no
    // step to undo, no recovery file over an older one).
    Entity& e = entities[s.entityCount];
    const Entity before = e;
    e.classIndex = static_cast<uint16_t>(index);
    clearPromptLine(PROMPT_Y);
    if (!askFields(e, mask, true)) {
        e = before;
        return;
    }
    // The new entity is the one to work on next.
    s.currentEntity = s.entityCount;
    s.entityCount++;
}

void editEntity() {
    Entity* e = currentSlot();
    if (!e) return;
    // A class index from a file may name no class: then nothing applies.
    const EntityClass* cls = entityClassAt(e->classIndex);
    if (!cls) return;
    askFields(*e, cls->fieldMask, false);
}

void moveEntity() {
    Entity* e = currentSlot();
    if (!e) return;
    for (int a = 0; a < 3; a++) {
        int offset = promptNumberAt(kShortPrompts[a], SHORT_FIELD_X, 0, 5);
        if (commandStopped()) return;
        e->*kOrigin[a] = addWrapped(e->*kOrigin[a], offset);
    }
}

void deleteEntity() {
    EditorState& s = editorState;
    if (s.entityCount <= 0 || s.entityCount > MAX_ENTITIES) return;
    if (s.currentEntity < 0 || s.currentEntity >= s.entityCount) return;
    for (int k = s.currentEntity; k < s.entityCount - 1; k++) entities[k] = entities[k + 1];
    extraKeysRemoveEntity(s.currentEntity, s.entityCount);
    s.entityCount--;
    if (s.currentEntity == s.entityCount && s.currentEntity > 0) s.currentEntity--;
}
