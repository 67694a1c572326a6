/*
 * Holds the fixed table of entity classes, each a name with a bit mask of the fields that class
 * has, and finds a row from a name. The row number is the class's identity: entities keep it in
 * classIndex, and other code indexes the table with it to test the mask. entityClassIndex goes the
 * other way, from the characters of a name to that number, or to -1 when no row matches. The table
 * is const, so lookups share no changing state and need no set-up call.
 */
#include "core/classes.h"

#include <cstring>

namespace {
// Short names so that each row reads like its list of fields.
constexpr FieldMask BRUSH = FieldBrush;
// The unnamed namespace keeps these short words, such as MAP or COUNT, from clashing at link time
// with the same names in other files. It is no shield against a macro of the same name from an
// included header.
constexpr FieldMask ORIGIN = FieldOrigin;
constexpr FieldMask ANGLE = FieldAngle;
constexpr FieldMask SPAWN = FieldSpawnflags;
constexpr FieldMask LIGHT = FieldLight;
constexpr FieldMask STYLE = FieldStyle;
constexpr FieldMask KTARG = FieldKilltarget;
constexpr FieldMask TARG = FieldTarget;
constexpr FieldMask TNAME = FieldTargetname;
constexpr FieldMask DELAY = FieldDelay;
constexpr FieldMask SPEED = FieldSpeed;
constexpr FieldMask SNDS = FieldSounds;
constexpr FieldMask WAIT = FieldWait;
constexpr FieldMask LIP = FieldLip;
constexpr FieldMask HEIGHT = FieldHeight;
constexpr FieldMask DMG = FieldDmg;
constexpr FieldMask MANGLE = FieldMangle;
constexpr FieldMask MAP = FieldMap;
constexpr FieldMask MSG = FieldMessage;
constexpr FieldMask HEALTH = FieldHealth;
constexpr FieldMask COUNT = FieldCount;
// An empty mask fails every bit test. A class with it has not even an origin, so loops that test
// fieldMask & FieldOrigin pass its entities over.
constexpr FieldMask NONE = 0;
}  // namespace

// The order of the rows matters, since a row's position is what classIndex holds: a row inserted
// in the middle would turn every later number into another class. The numbers in the comments are
// only a reading aid and are not checked. Too many rows for ENTITY_CLASS_COUNT fail to compile,
// but too few leave zeroed rows at the end, which the lookup would still visit. BRUSH and ORIGIN
// do not exclude each other: trigger_relay (83) has both, trigger_counter (77) neither.
const EntityClass kEntityClasses[ENTITY_CLASS_COUNT] = {
    /*  0 */ {"air_bubbles", ORIGIN | LIGHT},
    /*  1 */ {"ambient_drip", ORIGIN},
    /*  2 */ {"ambient_drone", ORIGIN},
    /*  3 */ {"ambient_comp_hum", ORIGIN},
    /*  4 */ {"ambient_flouro_buzz", ORIGIN},
    /*  5 */ {"ambient_light_buzz", ORIGIN},
    /*  6 */ {"ambient_suck_wind", ORIGIN},
    /*  7 */ {"ambient_swamp1", ORIGIN},
    /*  8 */ {"ambient_swamp2", ORIGIN},
    /*  9 */ {"ambient_thunder", ORIGIN},
    /* 10 */ {"event_lightning", ORIGIN | TNAME},
    /* 11 */ {"func_door", BRUSH | ANGLE | SPAWN | TNAME | SPEED | SNDS | WAIT | LIP | MSG},
    /* 12 */ {"func_door_secret", BRUSH | ANGLE | SPAWN | TNAME | SPEED | SNDS | WAIT | LIP},
    /* 13 */ {"func_wall", BRUSH | SPAWN},
    /* 14 */ {"func_button", BRUSH | ANGLE | TARG | DELAY | SPEED | SNDS | WAIT | MSG | HEALTH},
    /* 15 */ {"func_train", BRUSH | TARG | TNAME | SPEED | SNDS | DMG},
    /* 16 */ {"func_plat", BRUSH | SNDS | HEIGHT},
    /* 17 */ {"func_dm_only", BRUSH | TARG},
    /* 18 */ {"func_illusionary", BRUSH},
    /* 19 */ {"info_null", NONE},
    /* 20 */ {"info_notnull", NONE},
    /* 21 */ {"info_intermission", ORIGIN | ANGLE | MANGLE},
    /* 22 */ {"info_player_start", ORIGIN | ANGLE},
    /* 23 */ {"info_player_deathmatch", ORIGIN | ANGLE},
    /* 24 */ {"info_player_coop", ORIGIN | ANGLE},
    /* 25 */ {"info_player_start2", ORIGIN | ANGLE},
    /* 26 */ {"info_teleport_destination", ORIGIN | ANGLE | TNAME},
    /* 27 */ {"item_cells", ORIGIN | SPAWN | TARG},
    /* 28 */ {"item_rockets", ORIGIN | SPAWN | TARG},
    /* 29 */ {"item_shells", ORIGIN | SPAWN | TARG},
    /* 30 */ {"item_spikes", ORIGIN | SPAWN | TARG},
    /* 31 */ {"item_weapon", ORIGIN | SPAWN | TARG},
    /* 32 */ {"item_health", ORIGIN | SPAWN | TARG},
    /* 33 */ {"item_artifact_envirosuit", ORIGIN | SPAWN | TARG},
    /* 34 */ {"item_artifact_super_damage", ORIGIN | SPAWN | TARG},
    /* 35 */ {"item_artifact_invulnerability", ORIGIN | SPAWN | TARG},
    /* 36 */ {"item_artifact_invisibility", ORIGIN | SPAWN | TARG},
    /* 37 */ {"item_armorInv", ORIGIN | SPAWN | TARG},
    /* 38 */ {"item_armor2", ORIGIN | SPAWN | TARG},
    /* 39 */ {"item_armor1", ORIGIN | SPAWN | TARG},
    /* 40 */ {"item_key1", ORIGIN | SPAWN | TARG},
    /* 41 */ {"item_key2", ORIGIN | SPAWN | TARG},
    /* 42 */ {"item_sigil", ORIGIN | SPAWN | TARG},
    /* 43 */ {"light", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 44 */ {"light_torch_small_walltorch", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 45 */ {"light_flame_large_yellow", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 46 */ {"light_flame_small_yellow", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 47 */ {"light_flame_small_white", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 48 */ {"light_fluoro", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 49 */ {"light_fluorospark", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 50 */ {"light_globe", ORIGIN | SPAWN | LIGHT | STYLE | TNAME},
    /* 51 */ {"monster_army", ORIGIN | ANGLE},
    /* 52 */ {"monster_dog", ORIGIN | ANGLE},
    /* 53 */ {"monster_ogre", ORIGIN | ANGLE},
    /* 54 */ {"monster_ogre_marksman", ORIGIN | ANGLE},
    /* 55 */ {"monster_knight", ORIGIN | ANGLE},
    /* 56 */ {"monster_zombie", ORIGIN | ANGLE | SPAWN},
    /* 57 */ {"monster_wizard", ORIGIN | ANGLE},
    /* 58 */ {"monster_demon1", ORIGIN | ANGLE},
    /* 59 */ {"monster_shambler", ORIGIN | ANGLE},
    /* 60 */ {"monster_boss", ORIGIN | ANGLE},
    /* 61 */ {"monster_enforcer", ORIGIN | ANGLE},
    /* 62 */ {"monster_hell_knight", ORIGIN | ANGLE},
    /* 63 */ {"monster_shalrath", ORIGIN | ANGLE},
    /* 64 */ {"monster_tarbaby", ORIGIN | ANGLE},
    /* 65 */ {"monster_fish", ORIGIN | ANGLE},
    /* 66 */ {"monster_oldone", ORIGIN | ANGLE},
    /* 67 */ {"misc_fireball", ORIGIN | LIGHT | SPEED},
    /* 68 */ {"misc_explobox", ORIGIN},
    /* 69 */ {"misc_explobox2", ORIGIN},
    /* 70 */ {"misc_teleporttrain", ORIGIN},
    /* 71 */ {"path_corner", ORIGIN | TARG | TNAME},
    /* 72 */ {"trap_spikeshooter", ORIGIN | ANGLE | SPAWN | TNAME},
    /* 73 */ {"trap_shooter", ORIGIN | ANGLE | SPAWN | WAIT},
    /* 74 */ {"trigger_teleport", BRUSH | TARG | TNAME | MSG},
    /* 75 */ {"trigger_changelevel", BRUSH | SPAWN | MAP | MSG},
    /* 76 */ {"trigger_setskill", BRUSH | MSG},
    /* 77 */ {"trigger_counter", TARG | TNAME | DELAY | WAIT | MSG | COUNT},
    /* 78 */ {"trigger_once", BRUSH | STYLE | KTARG | TARG | DELAY | SNDS | MSG},
    /* 79 */ {"trigger_multiple", BRUSH | STYLE | KTARG | TARG | DELAY | SNDS | WAIT | MSG},
    /* 80 */ {"trigger_onlyregistered", BRUSH | STYLE | KTARG | TARG | DELAY | SNDS | MSG},
    /* 81 */ {"trigger_secret", BRUSH | STYLE | KTARG | TARG | DELAY | SNDS | MSG},
    /* 82 */ {"trigger_monsterjump", BRUSH | ANGLE | SPEED | HEIGHT | MSG},
    /* 83 */ {"trigger_relay", BRUSH | ORIGIN | KTARG | TARG | TNAME | DELAY | MSG},
    /* 84 */ {"trigger_push", ORIGIN | ANGLE | SPEED | MSG},
    /* 85 */ {"trigger_hurt", BRUSH | DMG | MSG},
    /* 86 */ {"weapon_supershotgun", ORIGIN | SPAWN},
    /* 87 */ {"weapon_nailgun", ORIGIN | SPAWN},
    /* 88 */ {"weapon_supernailgun", ORIGIN | SPAWN},
    /* 89 */ {"weapon_grenadelauncher", ORIGIN | SPAWN},
    /* 90 */ {"weapon_rocketlauncher", ORIGIN | SPAWN},
    /* 91 */ {"weapon_lightning", ORIGIN | SPAWN},
};

// The lengths first: a name holding a NUL, or a negative length, would
// otherwise send the compare past a shorter class name's end.
int entityClassIndex(const char* name, int length) {
    // An empty name ends here without name being read. Past this test the length is positive, so
    // the casts to size_t below keep its value.
    if (length <= 0) return -1;
    // A plain scan from row 0, so if two rows had the same name the later one could never be
    // found.
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++) {
        const char* c = kEntityClasses[i].classname;
        // The && lets memcmp run only when both lengths agree, so it reads exactly length bytes of
        // each and name needs no closing NUL. Given "info_player_start2" with length 18, row 22 is
        // refused because its name has 17 characters, and row 25 matches; with length 17 the same
        // pointer gives row 22. The compare is by bytes, so case counts: "item_armorinv" does not
        // find item_armorInv.
        if (std::strlen(c) == static_cast<size_t>(length) && std::memcmp(c, name, static_cast<size_t>(length)) == 0)
            return i;
    }
    // Callers have to test for this before using the result as an index: cast to uint16_t, as
    // makeSyntheticLevel casts its class numbers, -1 becomes 65535, far past the table's end.
    return -1;
}
