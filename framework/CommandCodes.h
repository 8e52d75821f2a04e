#pragma once
// The command codes the editor, the instruments, the host calls and the synth send one another,
// through the command rings (postIdleCommand, postAudioCommand) or straight to handleCommand.
// One number space for all of them, one name a code; every file names them from here (a test
// of the suite fails on a file that defines a copy). `a` and `b` are the command's two integer
// arguments, `c` and `d` its two pointers; a code fits in a byte (1..255).
namespace cmd {

enum Code : int {
  // ---- Keys and presets (handleCommand) ----
  kKeyDown = 5,             // a key went down in the editor: a = character, b = virtual key | modifiers << 8
  kKeyUp = 6,               // a key came up in the editor (not handled: the editor's own handling goes on)
  kDeleteAssignment = 12,   // removes controller assignment b of the controller page (a = 0)
  kPresetPathToEntry = 13,  // writes the edit instrument's preset-load path into the text of map entry a
  kNextPreset = 15,         // instrument a (-1: the edit instrument) loads the next preset of its bank
  kPreviousPreset = 16,     // instrument a (-1: the edit instrument) loads the previous preset of its bank
  kTidyModules = 25,        // removes the edit instrument's unused modules

  // ---- The idle ring ----
  kUndo = 26,               // undoes the last edit
  kRedo = 27,               // redoes the last undone edit
  kSetNormalized = 28,      // part c, copy a, parameter b to the normalized value at d (a double)
  kSetEntryValue = 29,      // map entry a to value b

  // ---- The level editors and their browsers (handleCommand) ----
  kNextWaveform = 41,         // oscillator b's wave steps to the next file of its folder
  kPreviousWaveform = 42,     // oscillator b's wave steps to the previous file of its folder
  kNextFilterShape = 44,      // oscillator b's filter shape steps to the next file of its folder
  kPreviousFilterShape = 45,  // oscillator b's filter shape steps to the previous file of its folder
  kLevelBrowser = 46,         // opens the browser of oscillator b's waves (a = 0) or filter shapes (a < 0)
  kBlendBrowser = 47,         // opens the blend browser of the level editor shown (a < 0: the filter shape)
  kVolumeMono = 48,           // starts or finishes the volume tool's mono pass
  kVolumePoly = 49,           // starts or finishes the volume tool's poly pass
  kRefreshPage = 51,          // the editor draws its page again
  kClosePage = 55,            // closes the browser page shown: a = 0 undoes what tag b's page tried, else keeps it
  kShowLibrary = 58,          // shows the library folder in the file manager
  kSoundIdTool = 60,          // runs sound-id tool b (its tag: collect, set the set's id, remove unknown ids)
  kPlayGuiNote = 61,          // plays the note c points at (a trigger pad; a = its tag)
  kForgetLearned = 62,        // removes the assignments of the control last touched for learning

  // ---- The idle ring ----
  kHostProgram = 73,    // the host's program change to b (only the newest one waits)
  kProgramOnGui = 74,   // instrument a loads preset b of its bank, chosen in the editor
  kBankOnGui = 75,      // instrument a selects bank b, chosen in the editor
  kGlobalChanged = 76,  // part c's parameter b of copy a changed: its reactions run
  kMidiProgram = 77,    // instrument a loads preset b of its bank, asked by MIDI (program change, NRPN)
  kMidiBank = 78,       // instrument a selects bank b, asked by MIDI (bank select, NRPN)
  kEditInstrument = 79, // instrument a becomes the edit instrument
  kErrorMessage = 80,   // shows text c under caption d (c null: the message a program load left)

  // ---- The audio ring ----
  kGuiNoteOn = 81,     // instrument a plays the note in `midi` (the keyboard on screen)
  kAllVoicesOff = 82,  // every voice stops
  kArpResync = 83,     // instrument a's arpeggiator starts its pattern again
  kGuiNoteOff = 88,    // instrument a releases the note in `midi`
  kFeedback = 89,      // sends controller feedback for copy a, entry b (b = -1: all of it)

  kNoAction = 91,  // accepted and does nothing

  // ---- The editor's tools (handleCommand) ----
  kCheckPass = 126,          // loads every preset of bank 23 in turn into the edit slot, then the edited sound again
  kConvertBankFolder = 127,  // copies the loaded preset's bank folder, converted, into the library
  kRebuildStep = 140,        // the selected oscillator's wave store rebuilds its next stale step
  kSliderPosition = 142,     // the level editor's scroll position to a (0..100)
  kToolRange = 143,          // the edit tool's range: b = first * 1024 + last (a = -1: the filter shape)
  kToolOff = 144,            // the edit tool goes off
  kToggleEditor = 145,       // shows or hides level editor b (wave or filter shape)
  kShiftFilter = 150,        // shifts the shown filter shape by a points
  kTransposeWave = 151,      // transposes the shown wave by a octaves
  kEndCurveEdit = 154,       // ends the curve edit: a > 0 keeps it, else reverts
  kMatrixPage = 155,         // the matrix shows the page a pages on
  kSoundIdPage = 160,        // opens or closes the sound-id page
};

}  // namespace cmd
