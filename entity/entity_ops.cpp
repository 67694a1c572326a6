#include "entity/entity_ops.h"

#include <cctype>
#include <type_traits>

#include "core/world.h"
#include "edit/prompt.h"
#include "entity/classes.h"
#include "platform/keyboard.h"

namespace {


enum class Check { None, Brush, Angle };

// Every field takes the int the number field returns by plain conversion:
// 32-bit fields keep it whole, 16-bit fields keep its low 16 bits.
template <auto Member>
int fieldGet(const Entity& e) {
    return static_cast<int>(e.*Member);
}

template <auto Member>
void fieldSet(Entity& e, int value) {
    using T = std::remove_reference_t<decltype(e.*Member)>;
    e.*Member = static_cast<T>(value);
}

struct NumberRow {
    FieldMask bit;
    const char* prompt;
    int width;
    Check check;
    int (*get)(const Entity&);
    void (*set)(Entity&, int);
};

#define FIELD(member) fieldGet<&Entity::member>, fieldSet<&Entity::member>

// The order both create and edit ask in. Health and count come right after
// delay, not in the order of their bits.
const NumberRow kNumberRows[] = {
    {FieldBrush, "Attaches to brush: ", 5, Check::Brush, FIELD(brushIndex)},
    {FieldOrigin, "Origin X: ", 5, Check::None, FIELD(originX)},
    {FieldOrigin, "Origin Y: ", 5, Check::None, FIELD(originY)},
    {FieldOrigin, "Origin Z: ", 5, Check::None, FIELD(originZ)},
    {FieldAngle, "Angle: ", 3, Check::Angle, FIELD(angle)},
    {FieldSpawnflags, "Spawnflags: ", 5, Check::None, FIELD(spawnflags)},
    {FieldLight, "Light: ", 5, Check::None, FIELD(light)},
    {FieldStyle, "Style: ", 5, Check::None, FIELD(style)},
    {FieldKilltarget, "Killtarget: ", 5, Check::None, FIELD(killtarget)},
    {FieldTarget, "Target: ", 5, Check::None, FIELD(target)},
    {FieldTargetname, "Targetname: ", 5, Check::None, FIELD(targetname)},
    {FieldDelay, "Delay: ", 5, Check::None, FIELD(delay)},
    {FieldHealth, "Health: ", 5, Check::None, FIELD(health)},
    {FieldCount, "Count: ", 5, Check::None, FIELD(count)},
    {FieldSpeed, "Speed: ", 5, Check::None, FIELD(speed)},
    {FieldSounds, "Sound: ", 5, Check::None, FIELD(sounds)},
    {FieldWait, "Wait: ", 5, Check::None, FIELD(wait)},
    {FieldLip, "Lip: ", 5, Check::None, FIELD(lip)},
    {FieldHeight, "Height: ", 5, Check::None, FIELD(height)},
    {FieldDmg, "Damage: ", 5, Check::None, FIELD(dmg)},
    {FieldMangle, "Mangle X: ", 5, Check::None, FIELD(mangleX)},
    {FieldMangle, "Mangle Y: ", 5, Check::None, FIELD(mangleY)},
    {FieldMangle, "Mangle Z: ", 5, Check::None, FIELD(mangleZ)},
};

#undef FIELD

bool passes(const NumberRow& row, const Entity& e, bool creating) {
    switch (row.check) {
    case Check::None: return true;
    case Check::Angle: return e.angle >= -2 && e.angle <= 359;
    // As unsigned numbers, so a typed -1 fails. Edit stores any value.
    case Check::Brush: return !creating || e.brushIndex < static_cast<uint32_t>(editorState.brushCount);
    }
    return true;
}

// Create offers 0 every time; edit offers what the field holds, so a
// refused value comes back as the default and Enter refuses it again.
// Each ask returns at once at a quit request, the field as it was.
void askNumber(const NumberRow& row, Entity& e, bool creating) {
    do {
        int defaultValue = creating ? 0 : row.get(e);
        int typed = promptNumber(row.prompt, defaultValue, row.width);
        if (quitRequested()) return;
        row.set(e, typed);
        clearPromptLine(PROMPT_Y);
    } while (!passes(row, e, creating));
}

void askMap(Entity& e, bool creating) {
    promptText("Map: ", 7, e.map);
    if (quitRequested()) return;
    if (!creating) clearTopLine();
    clearPromptLine(PROMPT_Y);
}

// 'Y' or 'N'; 0 at a quit request.
int readYesNo() {
    for (;;) {
        int key = std::toupper(readKey());
        if (quitRequested()) return 0;
        if (key == 'Y' || key == 'N') return key;
    }
}

void askMessage(Entity& e) {
    drawPrompt("Use Message? (Y/N)");
    int answer = readYesNo();
    if (quitRequested()) return;
    clearPromptLine(PROMPT_Y);
    if (answer == 'N') {
        e.useMessage = 0;
        return;
    }
    e.useMessage = 1;
    drawPrompt("Enter message (top):");
    readText(0, 0, static_cast<int>(sizeof e.message) - 1, e.message);
    if (quitRequested()) return;
    clearTopLine();
    clearPromptLine(PROMPT_Y);
}

// False when a quit request ended a field.
bool askFields(Entity& e, FieldMask mask, bool creating) {
    for (const NumberRow& row : kNumberRows) {
        if (mask & row.bit) askNumber(row, e, creating);
        if (quitRequested()) return false;
    }
    if (mask & FieldMap) askMap(e, creating);
    if (mask & FieldMessage && !quitRequested()) askMessage(e);
    return !quitRequested();
}

// The chooser steps through the classes with the arrows, without wrapping,
// until Enter; every other key only redraws the name. -1 at a quit request.
int chooseClass() {
    drawPrompt("Select entity to add:", HEADING_Y);
    int index = 0;
    drawPrompt(kEntityClasses[index].classname);
    for (;;) {
        int key = readKey();
        if (quitRequested()) return -1;
        if (key == KEY_ENTER) return index;
        if (key == 0) {
            int scan = readKey();
            if (quitRequested()) return -1;
            if (scan == SCAN_RIGHT && index < ENTITY_CLASS_COUNT - 1) index++;
            if (scan == SCAN_LEFT && index > 0) index--;
        }
        clearPromptLine(PROMPT_Y);
        drawPrompt(kEntityClasses[index].classname);
    }
}

void refuse(const char* message22) {
    clearPromptLine(PROMPT_Y);
    showPromptMessage(message22);
}

// The slot edit and move work on: the current entity, also past the count
// (slot 0 with no entities), but never outside the array.
Entity* currentSlot() {
    int i = editorState.currentEntity;
    return i >= 0 && i < MAX_ENTITIES ? &entities[i] : nullptr;
}

const char* const kMovePrompts[3] = {"X? :      ", "Y? :      ", "Z? :      "};
int32_t Entity::*const kOrigin[3] = {&Entity::originX, &Entity::originY, &Entity::originZ};

// Origins are 32-bit; repeated moves wrap instead of overflowing.
int32_t addWrapped(int32_t value, int offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset));
}

}  // namespace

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
    // Filled in place: a quit during the fields leaves them in the slot
    // past the count, outside the level.
    Entity& e = entities[s.entityCount];
    e.classIndex = static_cast<uint16_t>(index);
    clearPromptLine(PROMPT_Y);
    if (askFields(e, mask, true)) s.entityCount++;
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
        drawPrompt(kMovePrompts[a]);
        int offset = readNumber(0, 440, PROMPT_Y, 5);
        if (quitRequested()) return;
        e->*kOrigin[a] = addWrapped(e->*kOrigin[a], offset);
    }
}

void deleteEntity() {
    EditorState& s = editorState;
    if (s.entityCount <= 0 || s.entityCount > MAX_ENTITIES) return;
    if (s.currentEntity < 0 || s.currentEntity >= s.entityCount) return;
    for (int k = s.currentEntity; k < s.entityCount - 1; k++) entities[k] = entities[k + 1];
    s.entityCount--;
    if (s.currentEntity == s.entityCount && s.currentEntity > 0) s.currentEntity--;
}
