#pragma once
// The editor tags (host-map entries from 1241 on) that code names, with what each addresses or
// does. HostParamTable.cpp checks at compile time that the table addresses each one as said
// here; every file names them from here (a test of the suite fails on a file that defines a copy).
namespace tags {

// ---- The name bar, pages and hints ----
constexpr int kEditPage = 1242;  // "GUI Edit Page": the page shown over the editor (editor state)
constexpr int kGuiResolution = 1243;  // the editor's size setting (system settings)
constexpr int kEditorOffFilGen = 1244;  // which level editor is open (editor state)
constexpr int kValueHint = 1245;  // the edit instrument's display line the value hints write
constexpr int kLevelReadout = 1246;  // the level editors' readout line (editor state)
constexpr int kSetupPageFlag = 1248;  // the setup page is shown (editor state)
constexpr int kBankPageFlag = 1255;  // the bank page is shown (editor state)
constexpr int kSoundPageFlag = 1257;  // the sound page is shown (editor state)
constexpr int kModSelect = 1258;  // the modulator selector (editor state)
constexpr int kLeftModulators = 1259;  // the left modulator column's choice (editor state)
constexpr int kRightModulators = 1260;  // the right modulator column's choice (editor state)
constexpr int kMatrixPages = 1263;  // the matrix page shown (editor state)
constexpr int kLearnExcluded = 1290;  // the controller learn mode, kept out of learning itself
constexpr int kPresetSavePath = 1303;  // the edit instrument's "Preset Save Path" (the Save Sound button)
constexpr int kPresetDisplay = 1304;  // the edit instrument's preset name shown in the name bar
constexpr int kPrevPresetButton = 1305;  // the previous-preset button's enabled state (editor state)
constexpr int kNextPresetButton = 1306;  // the next-preset button's enabled state (editor state)

// ---- The level editors ----
constexpr int kToolStart = 1311;  // the edit tool's first handle (editor state "Edit Tool On")
constexpr int kToolEnd = 1312;  // the edit tool's second handle (the same parameter)
constexpr int kWaveSlider = 1315;  // the wave editor's scroll position (editor state)
constexpr int kFilterSlider = 1318;  // the filter-shape editor's scroll position (editor state)
constexpr int kBankTable = 1345;  // the edit instrument's bank list
constexpr int kPresetTable = 1349;  // the edit instrument's preset list ("Program on GUI")
constexpr int kBrowserOk = 1350;  // the browser pages' OK button's enabled state (editor state)
constexpr int kWaveLevelEditor = 1374;  // the wave level editor: wave store 0's Wave A curve
constexpr int kFilterLevelEditor = 1375;  // the filter-shape level editor: wave store 0's filter curve
constexpr int kOscillatorFirst = 1376;  // oscillator k's tags: kOscillatorFirst + kOscillatorStride * k + i
constexpr int kOscillatorStride = 17;
constexpr int kStartPhase = 1377;  // redrawn when oscillator k's start phase changes (+ kOscillatorStride * k)
constexpr int kShowWaveform = 1379;  // the curve the wave editor shows (editor state); + kOscillatorStride * k

// ---- Instruments, arpeggiator, controllers, sound ids ----
constexpr int kInstrumentRow = 1503;  // the instrument row's notes: the keyboard pad plays them
constexpr int kUsageVelocity = 1504;  // the lamp of "Usage Velocity"
constexpr int kUsagePitchWheel = 1505;  // the lamp of "Usage PitWheel"
constexpr int kUsageModWheel = 1506;  // the lamp of "Usage ModWheel"
constexpr int kUsageAftertouch = 1507;  // the lamp of "Usage AT/Pressure"
constexpr int kFirstArpStep = 1542;  // the arpeggiator's step 0; + step
constexpr int kControllerFirst = 1643;  // controller assignment d: kControllerFirst + kControllerStride * d + field
constexpr int kControllerStride = 7;  // six fields, then the delete button
constexpr int kSoundInfo = 2555;  // the sound-id page's first history line (editor state)
constexpr int kCollectSoundIds = 2580;  // the sound-id tool that collects the library's ids (a command tag)
constexpr int kSetSoundSetId = 2581;  // the sound-id tool that sets the sound set's id (a command tag)
constexpr int kRemoveUnknownIds = 2583;  // the sound-id tool that removes unknown ids (a command tag)

}  // namespace tags
