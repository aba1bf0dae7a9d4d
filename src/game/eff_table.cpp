// The names of effect numbers.
#include "game/eff_table.h"

#include "base/error.h"
#include "base/format.h"


namespace Eff_table {

namespace {

// The names in opcode order, separated by underscores.
constexpr std::string_view names =
    "Bonus to AC_Attacks per 2 round bonus_Awaken_Berserk_Calm_Charm creature_Charisma bonus_"
    "Set item color_Set colorglow solid_Set colorglow pulse_Constitution bonus_Cure poison_Damage_Death_"
    "Defrost_Dexterity bonus_Haste_Current HP bonus_Max HP bonus_Intelligence bonus_Invisibility_"
    "Lore bonus_Luck bonus_Remove fear_Panic_Poison_Remove curse_Acid resistance bonus_"
    "Cold resistance bonus_Electricity resistance bonus_Fire resistance bonus_"
    "Magic damage resistance bonus_Raise dead_Save vs death bonus_Save vs wands bonus_"
    "Save vs polymorph bonus_Save vs breath bonus_Save vs spell bonus_Silence_Sleep_Slow_Sparkle_"
    "Bonus wizard spells_Stone to flesh_Strength bonus_Stun_Unstun_Visible_Vocalize_Wisdom bonus_"
    "Character color 1_Character color 2_Character color 3_Animation change_THAC0 bonus_Slay_"
    "Reverse alignment_Change alignment_Dispel effects_Stealth bonus_Casting failure_Unknown (3D)_"
    "Bonus priest spells_Infravision_Remove infravision_Blur_Translucent_Summon creature_"
    "Unsummon creature_Non-detection_Remove non-detection_Change sex_Set reaction_Attack damage bonus_"
    "Blindness_Cure blindness_Feeblemindedness_Cure feeblemindedness_Disease_Cure disease_Deafness_"
    "Cure deafness_Set AI script_Immunity to projectile_Magical fire resistance bonus_"
    "Magical cold resistance bonus_Slashing resistance bonus_Crushing resistance bonus_"
    "Piercing resistance bonus_Missile resistance bonus_Lockpicking bonus_Find traps bonus_"
    "Pick pockets bonus_Fatigue bonus_Intoxification bonus_Tracking bonus_Change level_"
    "Exceptional strength bonus_Regeneration_Modify duration_Protection from creature type_"
    "Immunity to effect_Immunity to spell level_Change name_XP bonus_Gold bonus_Break morale_"
    "Change portrait_Reputation_Hold creature_Retreat from_Create item_Remove item_Equip weapon_"
    "Disallow spellcasting_Detect alignment_Detect invisible_Clairvoyance_Show creatures_Mirror image_"
    "Immunity to weapons_Visual animation effect_Create inventory item_Remove inventory item_Teleport_"
    "Unlock_Movementrate bonus_Summon monsters_Confusion_Aid (non-cumulative)_Bless (non-cumulative)_"
    "Chant (non-cumulative)_Draw upon holy might (non-cumulative)_Luck (non-cumulative)_Petrification_"
    "Polymorph_Force visible_Bad chant (non-cumulative)_Character animation change_Display string_"
    "Casting glow_Lighting effects_Display portrait icon_Create item in slot_Disable button_"
    "Disable spellcasting_Cast spell_Learn spell_Cast spell (scroll)_Identify_Find traps_"
    "Summon hostile creature_Play movie_Sanctuary_Entangle overlay_Minor globe overlay_"
    "Protection from normal missiles overlay_Web effect overlay_Grease effect overlay_"
    "Mirror image effect_Unknown (A0)_Remove fear 2_Remove paralysis_Free action_Slow poison_"
    "Burning hands overlay_Magic resistance bonus_Missile THAC0 bonus_Remove creature_"
    "Remove portrait icon_Play damage animation_Give innate ability_Remove spell_"
    "Reduced damage from poison_Play sound_Hold creature type_Unknown (B0)_Use EFF file_"
    "THAC0 vs. type bonus_Damage vs. type bonus_Disallow item_Unknown (B5)_Unknown (B6)_Unknown (B7)_"
    "No collision detection_Hold creature 2_Increase critical hits_Set local variable_"
    "Increase spells cast pr. round_Increase casting speed factor_Increase attack speed factor_"
    "Unknown (BF)_Find familiar_Invisible detection by script_Unknown (C2)_Unknown (C3)_Unknown (C4)_"
    "Physical mirror_Unknown (C6)_Reflect spells_Spell turning_Spell deflection_Unknown (CA)_"
    "Damage turning_Protection from spell school_Spell type deflection_Protection from spell_"
    "Reflect specified spell_Minimum HP_Power word: Kill_Power word: Stun_Imprisonment_Freedom_Maze_"
    "Select Spell_Play 3D Effect_Level drain_Power word: Sleep_Stoneskin effect_Attack roll penalty_"
    "True sight_Remove spell protections_Teleport field_Random attack sequence_Restoration_Unknown (E1)_"
    "Spell shield_Unknown (E3)_Unknown (E4)_Unknown (E5)_Remove magical protections_Time stop_"
    "Cast spell on condition_Modify proficiencies_Contingency_Wing buffet_Project image_Unknown (ED)_"
    "Disintegrate_Farsight_Remove physical protections_Control creature_Cure confusion_"
    "Drain item charges_Drain wizard spells_Unknown (F5)_Unknown (F6)_Attack nearest creature_"
    "Give item effect_Use EFF file 2_Maximum damage each hit_Change bard song effect_Set trap_"
    "Set map marker 1_Set map marker 2_Create item 2_Unknown (100)_Create spell sequencer_"
    "Activate spell sequencer_Spell trap_Unknown (104)_Restore lost spell_Unknown (106)_Backstab bonus_"
    "Drop weapons_Set global variable_Unknown (10A)_Disable display string_Clear fog of war_Shake window_"
    "Unpause caster_Remove animation_Use EFF File on condition_Zone of sweet air_"
    "Remove zone of sweet air_Hide in shadow bonus_Detect illusions bonus_Set traps bonus_THAC0 bonus_"
    "Reenable button_Wild magic_Restore normal spellcasting_Modify script state_Use EFF file 3_"
    "THACO bonus_Melee weapon damage bonus_Missile weapon damage bonus_Remove feet circle_"
    "Fist THAC0 bonus_Fist damage bonus_Change title_Disable visual effect_Immunity to backstab_"
    "Unknown (125)_Unknown (126)_Play animation sequence_Immunity to specific animation_"
    "Creature uninterruptable_Use 2DA file_Unknown (12B)_Unknown (12C)_Die roll number_Can use any item_"
    "Backstab every hit_Mass raise dead_Off-hand THACO bonus_Unknown (132)_Tracking bonus_Unknown (134)_"
    "Set local variable_Immune to timestop_Unknown (137)_Unknown (138)_Unknown (139)_"
    "Stoneskin protection_Unknown (13B)_Rest (Wish)_Double number of attacks_Unknown (13E)_Unknown (13F)";

}  // namespace

// Turns an effect number into its readable name by walking one long constant string in which the
// names follow each other, parted by underscores. The number is the count of underscores to skip,
// and the text from there to the next underscore is the name. Position is thus the only link
// between number and name: a name added or removed in the middle shifts all later ones, and a name
// cannot itself hold an underscore. Each call scans from the front and keeps no state, so the cost
// grows with the number.
std::string effect_name(long long opcode) {
  // Offset of the name reached so far. Opcode 0 skips nothing and keeps 0, which gives "Bonus to
  // AC".
  std::size_t start = 0;
  // The loop also stops once the names run out, so a huge opcode costs one pass over the string
  // and not one step per unit of its value. It leaves start at npos in that case, which the check
  // below relies on.
  for (long long i = 0; i < opcode && start != std::string_view::npos; ++i) {
    // For opcode 1 the first underscore is found at offset 11, right after "Bonus to AC". For
    // opcode 2 a second round searches from 12 and finds the next one at 37, so "Awaken" starts at
    // 38.
    start = names.find('_', start);
    // Steps over the underscore to the first letter of the next name. npos must stay as it is:
    // adding one would wrap it to 0, and an opcode past the end would start again from the first
    // name.
    if (start != std::string_view::npos) ++start;
  }
  // A negative opcode needs its own test, because the loop does not run for it and start is still
  // 0, so -1 would otherwise get the name of opcode 0. The upper bound comes from the string
  // itself and not from effect_count, so the two must be kept in step. An underscore after the
  // last name would count as one more, empty name.
  if (opcode < 0 || start == std::string_view::npos)
    throw Util::Failure(Util::format("no effect name for opcode %d", opcode));
  // Searching from start, not from start + 1, lets two underscores in a row stand for an empty
  // name instead of running on into the name that follows.
  std::size_t end = names.find('_', start);
  // The last name has no underscore after it, so end is npos and the rest of the string is taken.
  // Otherwise the length is end - start, as in 11 - 0 for opcode 0. The result is a copy that the
  // caller owns.
  return std::string(names.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace Eff_table
