#pragma once
// The one face the editor reaches a sound through: what the panel shows, read-only, and what the
// user asks for, as intents. A plug-in format implements it once (the VST 3 edit controller
// does); the editor never sees the format's own types, so one editor serves every format and a
// test double. Everything here runs on the user-interface thread.

#include "model/Chain.h"
#include "model/Variations.h" // EvolveKind
#include "presets/PresetLibrary.h"
#include "session/Sound.h"
#include "session/StateCodec.h" // MorphTarget

#include <cstdint>
#include <string>

namespace tovik {

class SoundSession {
  public:
    SoundSession() = default;
    SoundSession(const SoundSession&) = delete;
    SoundSession& operator=(const SoundSession&) = delete;

    // An open view holds the session, which may be shared with its host, for as long as it lives.
    virtual void retainSession() = 0;
    virtual void releaseSession() = 0;

    // ---- What to show ----

    // A parameter's normalized value by its id in the parameter table.
    virtual double parameter(int32_t id) const = 0;
    // The chain as the slot cards show it.
    virtual const Chain& currentChain() const = 0;
    // The character of the sound (0..4), the one the panel takes its colours from.
    virtual int32_t currentCharacter() const = 0;
    // Bit i: slot i locked / muted.
    virtual uint32_t lockMask() const = 0;
    virtual uint32_t muteMask() const = 0;
    // Steps with every change the parameters do not show (history, undo, favourites, presets),
    // so the panel knows to repaint.
    virtual int32_t changeCount() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;

    // The sound history, oldest first; the entry at position 0..historySize()-1, null outside.
    virtual int historySize() const = 0;
    virtual const HistoryEntry* historyEntryAt(int position) const = 0;
    // The id of the entry that sounds now, 0 for none.
    virtual uint32_t currentEntryId() const = 0;
    // How far the evolve buttons move a sound, 0..1.
    virtual double currentEvolveAmount() const = 0;

    // The sound MORPH (the parameter kParamMorph) moves towards; null while there is none.
    virtual const MorphTarget* morphTarget() const = 0;

    virtual const PresetLibrary& factoryPresetList() const = 0;
    virtual const PresetLibrary& userPresetList() const = 0;
    // Factory presets, then user presets: the browse order. Null outside.
    virtual const Preset* programAt(int index) const = 0;
    // The name of the preset that sounds now; empty when the sound is unsaved.
    virtual const std::string& presetName() const = 0;
    // The program the host last chose from its program list, -1 for none.
    virtual int32_t hostProgram() const = 0;

    // Takes in what changed without the session being asked (a host's seed or character), so
    // that what is read next is up to date. The panel calls it before it reads.
    virtual void update() = 0;

    // ---- Intents ----

    // RANDOM on a character card: a new draw in that character.
    virtual void newRandomSound(int32_t character) = 0;
    // RANDOM itself: another draw with the character and intensity as they are.
    virtual void rerollSound() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    // A control moved: the parameter takes the value (clamped) as one edit, or as one step of
    // the open gesture on it. A drag begins a gesture and ends it on release.
    virtual void editParameter(int32_t id, double value) = 0;
    virtual void beginGesture(int32_t id) = 0;
    virtual void endGesture() = 0;
    // The module picker: slot 0..5 takes module 1..17 with its default values, or 0 (empty).
    virtual void pickModule(int slot, int module) = 0;
    virtual void toggleSlotLock(int slot) = 0;
    // Flips an on/off setting (SYNC, LEVEL) as one edit; the project counts as changed.
    virtual void toggleSetting(int32_t id) = 0;

    // Plays the history entry with that id; false when there is none.
    virtual bool auditionSound(uint32_t id) = 0;
    // Stars or unstars the entry; false when it cannot (no such entry, or too many starred).
    virtual bool toggleFavourite(uint32_t id) = 0;
    virtual void setEvolveAmount(double amount) = 0;
    // A variation of the sound; seed 0 draws a fresh one. True when the sound changed.
    virtual bool evolve(EvolveKind kind, uint32_t seed) = 0;
    // The sound as it stands becomes a history entry of its own (edits made since the last one).
    virtual void captureEdits() = 0;

    // MORPH TO on a history card: that entry becomes the morph target; false when there is none.
    virtual bool morphTo(uint32_t id) = 0;
    // SWAP: the sound and its morph target change places (MORPH stays where it is). False when
    // there is no target.
    virtual bool swapMorph() = 0;

    virtual void applyPreset(const Preset& preset) = 0;
    // Saves the sound as a user preset (a factory preset's name is never taken). Returns its
    // index in the user list, -1 when nothing was saved.
    virtual int saveUserPreset(const std::string& name) = 0;
    // Renames user preset index; returns its index afterwards, -1 when it is gone.
    virtual int renameUserPreset(int index, const std::string& name) = 0;
    virtual bool deleteUserPreset(int index) = 0;

  protected:
    // Never destroyed through the face: the implementation owns its lifetime.
    ~SoundSession() = default;
};

} // namespace tovik
