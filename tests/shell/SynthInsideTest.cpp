// The synth's inner operations on an object made in the test: registry, links, notices,
// the edit instrument with two slots, names, id lists, automation, the global sets and the
// library folder the file dialogs start from.
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureSynth.h"
#include "framework/FileDialog_c.h"
#include "framework/RegistryStore.h"
#include "platform/os/Dialogs.h"
#include "shell/HostKind.h"
#include "tests/framework/UtilTestSupport.h"

namespace synth_inside_test {

using namespace fixture;

namespace {

// A host that answers the version and records automation and edit calls.
struct FakeHost {
  // Shared by the whole test program because the host callback is a plain function with no object
  // of its own. SetUp empties it before the synth is made, so calls made during open() are still
  // in it; tests that count exactly clear it again first.
  static inline std::vector<std::pair<VstInt32, VstInt32>> calls;  // opcode, index
  static inline std::mutex lock;  // the audio thread calls too
  // Answers 1 to audioMasterBeginEdit and 0 to audioMasterEndEdit, so a test can tell that
  // beginEdit and endEdit return the host's own answer. The lock covers just the recording and is
  // released before the return.
  static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    {
      std::lock_guard<std::mutex> hold(lock);
      calls.emplace_back(opcode, index);
    }
    return opcode == audioMasterVersion ? kVstVersion : (opcode == audioMasterBeginEdit ? 1 : 0);
  }
  static size_t count(VstInt32 opcode) {
    size_t n = 0;
    for (auto& c : calls) n += c.first == opcode;
    return n;
  }
};

class Inside : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::calls.clear();
    // slots() is called from SetUp and not from a constructor, so the virtual call already reaches
    // the override in TwoSlots.
    synth = std::make_unique<FixtureSynth>(&FakeHost::callback, slots());
    synth->open();
    ASSERT_TRUE(synth->isOpened());
  }
  virtual int slots() const { return 1; }
  std::unique_ptr<FixtureSynth> synth;
};

class TwoSlots : public Inside {
  int slots() const override { return 2; }
};

// A part with an id and no declared parameters. Its registry row therefore has a null paraSet,
// which the registry tests check.
struct Counted : public Part_c {
  int32_t getId() const override { return 0x434E5430; }
};

}  // namespace

TEST_F(Inside, RegistryHolds1024RowsAndIgnoresFurtherOnes) {
  std::vector<std::unique_ptr<Counted>> parts;
  const int before = synth->registryCount();
  EXPECT_EQ(before, 3);
  EXPECT_EQ(synth->registryRow(0).partId, SynGlo_c::kPartId);
  EXPECT_EQ(synth->registryRow(1).partId, SynGloIns_c::kPartId);
  EXPECT_EQ(synth->registryRow(2).partId, kTinyPartId);
  // Runs one step past the capacity. With three rows taken by open(), i goes from 3 to
  // kRegistryRows inclusive, and the last registration finds no free row.
  for (int i = before; i < Synth::kRegistryRows + 1; ++i) {
    parts.push_back(std::make_unique<Counted>());
    // -7 is no row number, so finding it unchanged after the call proves that a refused
    // registration leaves the caller's variable alone.
    int row = -7;
    synth->registerPart(&row, parts.back().get(), i, 1, 1);
    EXPECT_EQ(row, i < Synth::kRegistryRows ? i : -7);
  }
  EXPECT_EQ(synth->registryCount(), Synth::kRegistryRows);
  // parts[5] was registered at i = before + 5, which is 8, so its row is 8. The last part was
  // refused and is looked up as -1.
  EXPECT_EQ(synth->findRegistryRow(parts[5].get()), before + 5);
  EXPECT_EQ(synth->findRegistryRow(parts.back().get()), -1);
  EXPECT_EQ(synth->registryRow(before + 5).paraSet, nullptr);  // the part declares nothing
  EXPECT_EQ(synth->getPartRowKind(synth->synGlo().getParaSet()), 0);
  // close() empties the registry, the test's own parts included, and open() registers the three
  // built-in parts again from row 0. The local parts are destroyed at the end of the test, before
  // the fixture's synth.
  synth->close();
  EXPECT_EQ(synth->registryCount(), 0);
  synth->open();
  EXPECT_EQ(synth->registryCount(), 3);
  EXPECT_EQ(synth->registryRow(0).partId, SynGlo_c::kPartId);
}

TEST_F(Inside, RegisteredPartsShareTheSetWithTheRowOrder) {
  Counted a, b;
  int row = -1;
  // The last argument 0 leaves the binding to the caller, so the part gets its synth from the
  // explicit bindRegisteredPart below. The row is declared for two parts, but b is not put into it
  // and so keeps a null synth.
  synth->registerPart(&row, &a, 42, 2, 0);
  ASSERT_EQ(row, 3);
  synth->bindRegisteredPart(row);  // nothing to declare: no set
  EXPECT_EQ(a.getSynth(), synth.get());
  EXPECT_EQ(synth->registryRow(2).paraSet->getOrder(), 1);
  // The row points at the very set the part uses, not at a copy of it.
  EXPECT_EQ(synth->registryRow(2).paraSet, synth->tiny.getParaSet());
  EXPECT_EQ(synth->registryRow(row).value, 42);
  EXPECT_EQ(synth->registryRow(row).count, 2);
  EXPECT_EQ(b.getSynth(), nullptr);
}

TEST_F(Inside, ARowOfSeveralPartsIsFilledByTheCaller) {
  Counted a, b, c;
  int row = -1;
  synth->registerPart(&row, &a, 7, 3, 0);
  ASSERT_GE(row, 0);
  EXPECT_EQ(a.getSynth(), nullptr);  // not bound before it is full
  // registerPart puts its part at position 0 of a row of three, which leaves positions 1 and 2 to
  // fill. Position 0 is refused as well as 3 and -1, and so are a null part and a row that has not
  // been registered.
  EXPECT_TRUE(synth->setRegisteredPart(row, 1, &b));
  EXPECT_TRUE(synth->setRegisteredPart(row, 2, &c));
  for (int position : {0, 3, -1}) EXPECT_FALSE(synth->setRegisteredPart(row, position, &c)) << position;
  EXPECT_FALSE(synth->setRegisteredPart(row, 1, nullptr));
  EXPECT_FALSE(synth->setRegisteredPart(row + 1, 1, &c));
  synth->bindRegisteredPart(row);
  for (Counted* p : {&a, &b, &c}) EXPECT_EQ(p->getSynth(), synth.get());
  EXPECT_EQ(synth->registryRow(row).parts[2], &c);
  // The lookup searches all positions of a row: c sits at position 2 and is still found.
  EXPECT_EQ(synth->findRegistryRow(&c), row);
}

TEST_F(Inside, MakeNumberedNameNeverOverflows) {
  struct Case {
    int n;
    const char* expected;
  };
  // The number shown is n + 1, and a result of 0 is left out: -1 gives "Osc Semi". The largest int
  // must give 2147483648, so the addition has to be done in a type wider than int. The cases also
  // cross from two to three digits, where a buffer sized for short numbers would be too small.
  for (const Case& c : {Case{0, "Osc 1 Semi"}, Case{-1, "Osc Semi"}, Case{98, "Osc 99 Semi"},
                        Case{99, "Osc 100 Semi"}, Case{2147483646, "Osc 2147483647 Semi"},
                        Case{2147483647, "Osc 2147483648 Semi"}}) {
    // The name comes in a buffer that the caller owns. A null first text gives a null result
    // instead of a name.
    const std::unique_ptr<char[]> name = synth->makeNumberedName("Osc", c.n, "Semi");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name.get(), c.expected);
  }
  EXPECT_EQ(synth->makeNumberedName(nullptr, 1, "x"), nullptr);
}

TEST_F(Inside, LinksGroupAndFullRows) {
  // The list ends at -1. Each member is linked to the other members in list order and not to
  // itself, so 7 gets 3 and 9.
  const int32_t group[] = {3, 7, 9, -1};
  synth->linkGroup(group);
  auto row = [&](int e) {
    std::vector<int> v;
    const int16_t* r = synth->linksRow(e);
    // A value below -1 ends a row early. -1 itself is kept, because a link to -1 is valid and
    // stands for the whole page.
    for (int i = 0; i < Synth::kLinksPerEntry && r[i] >= -1; ++i) v.push_back(r[i]);
    return v;
  };
  EXPECT_EQ(row(3), (std::vector<int>{7, 9}));
  EXPECT_EQ(row(7), (std::vector<int>{3, 9}));
  EXPECT_EQ(row(9), (std::vector<int>{3, 7}));
  // Seventeen links, 100 to 116, go to an entry with room for sixteen. The first sixteen stay, so
  // the last is 115, and 116 is dropped without disturbing the others.
  for (int i = 0; i < 17; ++i) synth->addLink(20, 100 + i);
  EXPECT_EQ(row(20).size(), 16u);
  EXPECT_EQ(row(20).back(), 115);
  // 2584 is the first index past the map. It is refused both as the source and as the target, so
  // row 1 stays empty.
  synth->addLink(2584, 1);
  synth->addLink(-1, 1);
  synth->addLink(1, 2584);
  EXPECT_TRUE(row(1).empty());
  synth->linkTriple(30, 31, 32);
  EXPECT_EQ(row(31), (std::vector<int>{30, 32}));
  // Entries with the same target as entry 0 (the editor tag and the fixed copy have other copies).
  synth->linkDuplicateEntries(&synth->tiny, -1, TinyPart::Cutoff, kEntryInteger);
  // These links go one way: the duplicates point at kEntryInteger, while its own row stays empty.
  EXPECT_EQ(row(kEntryEditorTag), (std::vector<int>{kEntryInteger}));
  EXPECT_EQ(row(kEntryHidden), (std::vector<int>{kEntryInteger}));
  EXPECT_TRUE(row(kEntryInteger).empty());
}

TEST_F(Inside, ChangesMarkTheEntryItsLinksAndThePage) {
  FixtureEditor& ed = *synth->editorObject;
  ed.dirty.clear();
  const int fullBefore = ed.fullRedraws;
  // The changed entry is marked first, then its links in row order. The -1 in the row of
  // kEntryLinkedB causes a full redraw instead of an entry mark. The row of kEntryLinkedA has no
  // -1, so the second change leaves the redraw count as it was.
  synth->setMappedParameter(kEntryLinkedB, 1.0f, false);
  EXPECT_EQ(ed.dirty, (std::vector<int>{kEntryLinkedB, kEntryLinkedA}));  // then -1: the page
  EXPECT_EQ(ed.fullRedraws, fullBefore + 1);
  ed.dirty.clear();
  synth->setMappedParameter(kEntryLinkedA, 0.5f, false);
  EXPECT_EQ(ed.dirty, (std::vector<int>{kEntryLinkedA, kEntryLinkedB}));
  EXPECT_EQ(ed.fullRedraws, fullBefore + 1);
  // A part's change marks every entry of that parameter and copy.
  ed.dirty.clear();
  // Here the change starts at the part, so the entries are found by parameter and copy and not
  // through links. kEntryFixedCopy belongs to them because it addresses copy 0 directly.
  synth->notifyPartParameterChanged(&synth->tiny, TinyPart::Cutoff, 0, 0, 0);
  EXPECT_EQ(ed.dirty, (std::vector<int>{kEntryInteger, kEntryHidden, kEntryFixedCopy, kEntryEditorTag}));
}

TEST_F(Inside, WritesTakeTheSlotLockAndReachTheHub) {
  synth->hubCalls.clear();
  const int updates = synth->tiny.updates;
  // The thread holds the slot lock for 50 ms, and the 10 ms sleep below lets it take the lock
  // first. The write then meets a held lock and must still arrive complete.
  std::thread holder([&] {
    synth->stubs[0]->lock.lock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    synth->stubs[0]->lock.unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  synth->setMappedParameter(kEntryInteger, 1.0f, false);  // waits for the holder
  holder.join();
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 20000);
  EXPECT_GT(synth->tiny.updates, updates);
  // The write must also reach the hub. The last call is compared as text, with the copy 0 in front
  // of the part id.
  ASSERT_FALSE(synth->hubCalls.empty());
  EXPECT_EQ(synth->hubCalls.back(), "0:" + std::to_string(kTinyPartId) + ":1");
}

TEST_F(Inside, AutomationGoesToTheHostOnlyBelow1241) {
  FakeHost::calls.clear();
  // The host count is cumulative through this test: 1 after this call, still 1 after the editor
  // tag and the mute, 2 after the reserved entry, and still 2 after the two indices outside the
  // map. The values are checked beside it, because an entry the host is not told about is still
  // written.
  synth->setParameterAutomated(kEntryInteger, 1.0f);
  EXPECT_EQ(FakeHost::count(audioMasterAutomate), 1u);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 20000);
  synth->setParameterAutomated(kEntryEditorTag, 0.0f);
  EXPECT_EQ(FakeHost::count(audioMasterAutomate), 1u);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 20);
  synth->setParameterAutomated(kEntryMute, 1.0f);  // mute never reaches the host
  EXPECT_EQ(FakeHost::count(audioMasterAutomate), 1u);
  EXPECT_TRUE(synth->isMuted(0));
  synth->setParameterAutomated(kEntryReserved, 1.0f);  // told to the host, ignored by the write path
  EXPECT_EQ(FakeHost::count(audioMasterAutomate), 2u);
  EXPECT_EQ(synth->synGlo().getValue(0, SynGlo_c::SavedOrLoaded), 0);
  synth->setParameterAutomated(2584, 1.0f);
  synth->setParameterAutomated(-1, 1.0f);
  EXPECT_EQ(FakeHost::count(audioMasterAutomate), 2u);
}

TEST_F(Inside, BeginAndEndEditOnlyForHostParameters) {
  FakeHost::calls.clear();
  // The result is the host's answer: 1 for begin, 0 for end. Index 1241 is refused before the host
  // is called, so four calls here leave three records.
  EXPECT_TRUE(synth->beginEdit(5));
  EXPECT_FALSE(synth->endEdit(5));  // the host answers 0
  EXPECT_FALSE(synth->beginEdit(1241));
  // The limit applies to the entry part of the index, not to the whole number. 4096 + 5 is entry 5
  // of the second slot, and the host gets the index unchanged.
  EXPECT_TRUE(synth->beginEdit(4096 + 5));
  ASSERT_EQ(FakeHost::calls.size(), 3u);
  EXPECT_EQ(FakeHost::calls[0], std::make_pair(VstInt32{audioMasterBeginEdit}, VstInt32{5}));
  EXPECT_EQ(FakeHost::calls[2], std::make_pair(VstInt32{audioMasterBeginEdit}, VstInt32{4096 + 5}));
}

TEST_F(Inside, EveryParameterTypeRoundTripsThroughTheMap) {
  struct Case {
    int entry;
    float in;
    const char* display;
  };
  for (const Case& c : {Case{kEntryInteger, 0.0f, "20"}, Case{kEntryInteger, 1.0f, "20.000"},
                        Case{kEntryDecimals, 0.75f, "2.50"}, Case{kEntryEnum, 2.0f / 3.0f, "Saw "},
                        Case{kEntryChannel, 1.0f, "all"}, Case{kEntryChannel, 0.0f, "01"},
                        Case{kEntryNote, 60.0f / 127.0f, "C3"}, Case{kEntryLevel, 0.0f, "-oo"},
                        Case{kEntryOnOff, 1.0f, "On "}, Case{kEntryPan, 0.5f, "< C >"},
                        Case{kEntryPan, 0.0f, "100% L"}, Case{kEntryCurve, 1.0f, "100"}}) {
    // A normalized input is turned into an integer value, so what is read back may differ slightly
    // from c.in. It is therefore compared with the stored normalized value. That must convert to
    // the same integer again, and writing it back must change nothing, or repeated saving and
    // loading by a host would make values drift.
    synth->setMappedParameter(c.entry, c.in, false);
    Parameter_c* p = synth->getMappedParameter(c.entry);
    ASSERT_NE(p, nullptr);
    const float back = synth->getMappedValue(c.entry);
    EXPECT_FLOAT_EQ(back, p->normalized) << c.entry;
    EXPECT_EQ(p->normalizedToValue(back), p->value) << c.entry;
    std::string shown;
    ASSERT_TRUE(synth->getMappedDisplay(c.entry, shown));
    EXPECT_EQ(shown, c.display) << c.entry;
    synth->setMappedParameter(c.entry, back, false);
    EXPECT_FLOAT_EQ(synth->getMappedValue(c.entry), back) << c.entry;
  }
  // Texts have their own setter and getter, as they have no normalized form to send through the
  // cases above.
  synth->setMappedText(kEntryLongText, "hello");
  std::string text;
  synth->getMappedText(kEntryLongText, text);
  EXPECT_EQ(text, "hello");
  synth->setMappedText(kEntryHidden, "x");  // hidden: ignored, and not a text anyway
}

TEST_F(Inside, ModulationStepsAndDisplayForValue) {
  synth->setMappedParameter(kEntryNote, 60.0f / 127.0f, false);
  // A step moves the raw value and not the normalized one: 60 becomes 61, and -1 brings it back to
  // 60.
  synth->addModulationToParameter(kEntryNote, 1);
  EXPECT_EQ(synth->getMappedParameter(kEntryNote)->value, 61);
  synth->addModulationToParameter(kEntryNote, -1);
  EXPECT_EQ(synth->getMappedParameter(kEntryNote)->value, 60);
  // The starting text shows that the call really writes its output: "-" has to replace it.
  std::string text = "unchanged";
  synth->getMappedDisplayForValue(kEntryNote, 0.5f, text);
  EXPECT_EQ(text, "-");  // the base resolves no display target
}

TEST_F(Inside, TouchAndRelease) {
  // Nothing is compared here. The test passes when the calls return, also for -1 and 2584, which
  // lie just outside the map on either side.
  synth->parameterTouched(kEntryLevel);
  synth->showValueHint(kEntryLevel);
  synth->parameterReleased(kEntryLevel);
  synth->parameterTouched(-1);
  synth->parameterTouched(2584);
  SUCCEED();
}

TEST_F(TwoSlots, HostIndexStrideAddressesTheSecondSlot) {
  // A host index is slot * 4096 + entry, so this one writes copy 1. Copy 0 keeps its starting
  // value of 1000.
  synth->setParameter(4096 + kEntryInteger, 1.0f);
  EXPECT_EQ(synth->tiny.getValue(1, TinyPart::Cutoff), 20000);
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 1000);
  synth->setParameter(4096 + kEntryFixedCopy, 0.0f);  // a fixed copy ignores the slot part
  EXPECT_EQ(synth->tiny.getValue(0, TinyPart::Cutoff), 20);
  EXPECT_EQ(synth->tiny.getValue(1, TinyPart::Cutoff), 20000);
  // Copy 0 now holds 20, the bottom of the range, which reads as 0.0. Copy 1 holds 20000, the top,
  // and reads as 1.0 once it is the edit instrument.
  EXPECT_FLOAT_EQ(synth->getParameter(kEntryInteger), 0.0f);  // host reads copy 0
  synth->selectEditInstrument(1);
  EXPECT_EQ(synth->getEditInstrument(), 1);
  EXPECT_FLOAT_EQ(synth->getMappedValue(kEntryInteger), 1.0f);  // the editor reads the edit instrument
  EXPECT_FLOAT_EQ(synth->getParameter(kEntryInteger), 0.0f);
  // The selection is kept in several places that must agree: the global EditIns, one Edited flag
  // per slot with the old one cleared, and the editor.
  EXPECT_EQ(synth->synGlo().getValue(0, SynGlo_c::EditIns), 1);
  EXPECT_EQ(synth->synGloIns().getValue(1, SynGloIns_c::Edited), 1);
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::Edited), 0);
  EXPECT_EQ(synth->editorObject->lastEditInstrument, 1);
  synth->selectEditInstrument(7);  // clamped to the last slot: already selected
  EXPECT_EQ(synth->getEditInstrument(), 1);
}

TEST_F(Inside, AcceptedIdsInEitherByteOrder) {
  // An id may be stored with its four bytes in either order, so both forms must match the same
  // list text.
  const int32_t twv1 = vstFourCC('T', 'W', 'V', '1');
  const int32_t reversed = vstFourCC('1', 'V', 'W', 'T');
  EXPECT_TRUE(synth->matchAcceptedId("TWV1", twv1));
  EXPECT_TRUE(synth->matchAcceptedId("TWV1", reversed));
  // The list separates its ids with commas, and a match in the last position counts. An entry
  // shorter than four characters matches nothing, and a null list is answered with false.
  EXPECT_TRUE(synth->matchAcceptedId("K2Q8,7wRx,p3N5", vstFourCC('p', '3', 'N', '5')));
  EXPECT_FALSE(synth->matchAcceptedId("K2Q8,7wRx,p3N5", twv1));
  EXPECT_FALSE(synth->matchAcceptedId("TWV", twv1));
  EXPECT_FALSE(synth->matchAcceptedId("", twv1));
  EXPECT_FALSE(synth->matchAcceptedId(nullptr, twv1));
}

TEST_F(Inside, GlobalSetsDeclareTheirTables) {
  ParaSet_c* g = synth->synGlo().getParaSet();
  ParaSet_c* gi = synth->synGloIns().getParaSet();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(gi, nullptr);
  EXPECT_EQ(g->getCount(), 35);
  EXPECT_EQ(g->getCopies(), 1);
  EXPECT_EQ(gi->getCount(), 40);
  EXPECT_EQ(gi->getCopies(), 1);
  // Both helpers read copy 0, the single copy these sets have while the synth has one slot.
  auto show = [](ParaSet_c* s, int i) {
    std::string t;
    s->getDisplayText(0, i, t);
    return t;
  };
  auto name = [](ParaSet_c* s, int i) {
    std::string t;
    s->getName(0, i, t);
    return t;
  };
  EXPECT_EQ(show(g, SynGlo_c::GloTune), "440.0");
  EXPECT_EQ(show(g, SynGlo_c::MidiCcMode), "receive+send");
  EXPECT_EQ(show(g, SynGlo_c::PitchBendDown), "link");
  EXPECT_EQ(show(g, SynGlo_c::MasterVol), "0.0");
  // One step below the displayable range is shown as "-oo", while the starting value reads "0.0".
  g->setValue(0, SynGlo_c::MasterVol, -121);
  EXPECT_EQ(show(g, SynGlo_c::MasterVol), "-oo");
  g->setValue(0, SynGlo_c::PitchBendDown, 24);
  EXPECT_EQ(show(g, SynGlo_c::PitchBendDown), " 24 ");
  // 0 is a real bend range and must not be shown as "link", which is the text of the starting
  // value.
  g->setValue(0, SynGlo_c::PitchBendDown, 0);
  EXPECT_EQ(show(g, SynGlo_c::PitchBendDown), "  0 ");
  EXPECT_EQ(show(g, SynGlo_c::RmInsMpd), "Pan  ");
  EXPECT_EQ(show(g, 14), "Circular");
  EXPECT_EQ(show(g, SynGlo_c::SampleDisplay), "Off ");
  EXPECT_EQ(show(g, SynGlo_c::Choke), "On ");
  EXPECT_EQ(name(g, 4), "Unused CCAssignActive");
  EXPECT_EQ(name(g, 34), "Lock Arp to Song Positi");  // names are shown up to 23 characters

  // Channels count from 0 to 15, and 16 means that the slot listens on all of them.
  EXPECT_EQ(gi->getValue(0, SynGloIns_c::InsChIdx), 16);
  EXPECT_EQ(show(gi, SynGloIns_c::InsChIdx), "all");
  EXPECT_EQ(gi->getValue(0, SynGloIns_c::ProgramOnGui), -1);
  EXPECT_EQ(show(gi, SynGloIns_c::PitchBendDown), "link");
  EXPECT_EQ(show(gi, SynGloIns_c::Trigger), "C1");
  EXPECT_EQ(show(gi, SynGloIns_c::NoteHi), "G8");
  EXPECT_EQ(name(gi, SynGloIns_c::NoteHi), "Note Lo");
  EXPECT_EQ(show(gi, SynGloIns_c::Choke), " - ");
  // The numbered groups start at value 4, shown as " 1 ". Value 3 is the "nxt" choice, which the
  // alias below selects.
  gi->setValue(0, SynGloIns_c::Choke, 4);
  EXPECT_EQ(show(gi, SynGloIns_c::Choke), " 1 ");
  gi->setText(0, SynGloIns_c::Choke, "N  ");  // alias of "nxt"
  EXPECT_EQ(gi->getValue(0, SynGloIns_c::Choke), 3);
  // Output names are packed three characters each with no separator, so "S01S02" holds two
  // choices.
  EXPECT_STREQ(synth->synGloIns().getOutputNames(), "S01S02");
  EXPECT_EQ(show(gi, SynGloIns_c::OutputSelection), "S01");
  // 32 is not kept; the value reads back as 8.
  gi->setValue(0, SynGloIns_c::NotesOn, 32);
  EXPECT_EQ(gi->getValue(0, SynGloIns_c::NotesOn), 8);
  EXPECT_EQ(synth->synGlo().getId(), 0x53594730);
  EXPECT_EQ(synth->synGloIns().getId(), 0x53594731);
}

TEST_F(Inside, ProgramOnGuiAndPresetPathFollowThroughTheChangeHook) {
  SynGloIns_c& gi = synth->synGloIns();
  gi.setValue(0, SynGloIns_c::ProgramOnGui, 7);
  EXPECT_EQ(gi.getValue(0, SynGloIns_c::Program), 7);
  // -1 must not be passed on: Program keeps the 7 it got from the write before.
  gi.setValue(0, SynGloIns_c::ProgramOnGui, -1);
  EXPECT_EQ(gi.getValue(0, SynGloIns_c::Program), 7);
  // The loaded path is copied into PresetDisplay by the same hook, so the two texts cannot drift
  // apart after a load.
  gi.setText(0, SynGloIns_c::PresetLoadPath, "C:\\Sounds\\Pad.fxp");
  std::string shown;
  gi.getString(0, SynGloIns_c::PresetDisplay, shown);
  EXPECT_EQ(shown, "C:\\Sounds\\Pad.fxp");
}

TEST_F(Inside, OutputNamesForManyChoicesStayInTheirBuffer) {
  SynGloIns_c part;
  // Forty outputs are asked for, but the list stops at 26 choices, and 26 * 3 gives 78 characters.
  // The 20 stereo pairs come first: S20 starts at 19 * 3 = 57, followed by M01 at 60. Six mono
  // outputs fit.
  part.stereoPairs = 20;
  part.monoOutputs = 20;
  const char* names = part.buildOutputNames();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(std::strlen(names), 78u);  // 26 choices
  EXPECT_EQ(std::string(names, 6), "S01S02");
  EXPECT_EQ(std::string(names + 57, 6), "S20M01");
}

TEST(HostKindTable, LaterRowsWinAndPrefixesAreCaseSensitive) {
  EXPECT_EQ(detectHostKind("Cubase VST", ""), HostCubase);
  EXPECT_EQ(detectHostKind("REAPER", "Muse Research"), HostReaper);
  EXPECT_EQ(detectHostKind("Receptor", ""), HostReceptor);
  // The comparison does not fold case, so a lower-case name falls through to HostOther. Null texts
  // end there too.
  EXPECT_EQ(detectHostKind("cubase", ""), HostOther);
  EXPECT_EQ(detectHostKind(nullptr, nullptr), HostOther);
  EXPECT_EQ(detectHostKind("Logic Pro", ""), HostLogic);
  EXPECT_EQ(detectHostKind("GarageBand", ""), HostGarageBand);
}

TEST_F(Inside, ShowMessageShowsOneOkBox) {
  std::vector<plat::MessageBoxRequest> boxes;
  // The responder answers in place of a real box, which would otherwise block the test until
  // somebody pressed a button.
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r);
    return plat::kAnswerOk;
  });
  synth->showMessage("Tarnwel Load Error", "Could not load this preset!\nx.fxp");
  // Null texts still give a box, with an empty title and an empty message.
  synth->showMessage(nullptr, nullptr);
  // The responder holds a reference to the local boxes, so it must be removed before this test
  // returns.
  plat::setMessageBoxResponder({});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].kind, plat::BoxKind::Error);
  EXPECT_EQ(boxes[0].title, "Tarnwel Load Error");
  EXPECT_EQ(boxes[0].text, "Could not load this preset!\nx.fxp");
  EXPECT_EQ(boxes[1].title, "");
  EXPECT_EQ(boxes[1].text, "");
}

TEST_F(Inside, TheLevelMeterHoldsThePeakAndRestartsFromZeroWhenSwitchedOn) {
  const std::vector<float> loud(64, 0.5f), quiet(64, -0.25f), silence(64, 0.0f);
  synth->setLevelMeter(true);
  // Peaks are absolute values and the largest is held: 0.5 stays when a block of -0.25 follows.
  // Either channel pointer may be null and is then skipped.
  synth->meterPeaks(loud.data(), quiet.data(), 64);
  EXPECT_EQ(synth->levelPeak(), 0.5f);
  synth->meterPeaks(quiet.data(), nullptr, 64);
  EXPECT_EQ(synth->levelPeak(), 0.5f);
  // Switching on restarts the hold at zero even if the meter was already on. The next block can
  // then show its own 0.25, which is below the old 0.5.
  synth->setLevelMeter(true);
  EXPECT_EQ(synth->levelPeak(), 0.0f);
  synth->meterPeaks(nullptr, quiet.data(), 64);
  EXPECT_EQ(synth->levelPeak(), 0.25f);
  synth->setLevelMeter(true);
  synth->meterPeaks(silence.data(), silence.data(), 64);
  EXPECT_EQ(synth->levelPeak(), 0.0f);
}

TEST_F(Inside, ResumeNeverResetsTheEngineInsideABlock) {
  synth->setSampleRate(48000.0f);
  synth->resume();
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  // Blocks run without a pause while the test thread calls resume() forty times. Waiting for five
  // blocks first makes sure that the resumes meet a running audio thread.
  std::thread audio([&] {
    while (!stop.load()) {
      synth->processReplacing(nullptr, outs, 64);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 5) std::this_thread::yield();
  for (int i = 0; i < 40; ++i) synth->resume();
  stop.store(true);
  audio.join();
  // Each resume must reset the engine at least once. At least 40 is asked for, as the resume
  // before the thread started may count too. The counters are read after join(), when no block can
  // change them.
  EXPECT_GE(synth->stubs[0]->resets, 40);
  EXPECT_EQ(synth->stubs[0]->resetsInsideBlock.load(), 0);
  EXPECT_GT(synth->renders, 0);
}

// A not-ready block can publish its ready just after resume raised loading (it read loading
// first); a block that starts while resume resets the engine still renders nothing.
TEST(ReadyFlag, ABlockInsideResumesHoldOutRendersNothingEvenWithALateReady) {
  // Stages the rare timing on one thread: resume() calls allVoicesOff() as its reset, and the
  // override raises the ready flag and runs a block right there. The block must be refused because
  // loading is up, although ready says yes.
  struct LateReady : FixtureSynth {
    using FixtureSynth::FixtureSynth;
    void allVoicesOff() override {  // resume's reset, with loading up
      if (armed) {
        // Disarmed before the block runs, so the hook works once and later resets go straight to
        // the base class.
        armed = false;
        setReadyFlag(true);
        const int before = renders;
        std::vector<float> left(64), right(64);
        float* outs[2] = {left.data(), right.data()};
        processReplacing(nullptr, outs, 64);
        rendersInHoldOut = renders - before;
        loadingSeen = isLoading();
      }
      FixtureSynth::allVoicesOff();
    }
    bool armed = false;
    bool loadingSeen = false;
    // Starts at -1 so that a hook that did not run cannot pass for one that saw zero renders.
    int rendersInHoldOut = -1;
  };
  LateReady s(&FakeHost::callback);
  s.open();
  s.setSampleRate(48000.0f);
  s.resume();
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  s.processReplacing(nullptr, outs, 64);
  // Blocks must render normally before the hook is armed, or zero renders inside it would prove
  // nothing.
  ASSERT_EQ(s.renders, 1);
  s.armed = true;
  s.resume();
  EXPECT_TRUE(s.loadingSeen);
  EXPECT_EQ(s.rendersInHoldOut, 0);
  s.processReplacing(nullptr, outs, 64);  // after resume the blocks render again
  EXPECT_EQ(s.renders, 2);
}

TEST_F(Inside, EventsAreDroppedWhileNotOpenedOrQueuedByChannel) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof e;
  // 0x95 is a note-on status for channel index 5: the high half is the message, the low half the
  // channel. The filter below compares that index with InsChIdx, so 5 matches 5 but not 4, and 16
  // matches both.
  e.midiData[0] = static_cast<char>(0x95);
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&e);
  EXPECT_EQ(synth->processEvents(&list), 1);
  EXPECT_FALSE(synth->isBusy());
  synth->synGloIns().setValue(0, SynGloIns_c::InsChIdx, 5);
  EXPECT_TRUE(synth->instrumentListensOnChannel(5, 0));
  EXPECT_FALSE(synth->instrumentListensOnChannel(4, 0));
  synth->synGloIns().setValue(0, SynGloIns_c::InsChIdx, 16);
  EXPECT_TRUE(synth->instrumentListensOnChannel(4, 0));
}

TEST_F(Inside, NoteLengthsFollowTheHostTempo) {
  // At 120 BPM a quarter lasts 60 / 120 = 0.5 s. Index 13 gives a fourth of that, 0.125 s.
  EXPECT_DOUBLE_EQ(synth->noteLengthSeconds(7), 0.5);   // a quarter at 120 BPM
  EXPECT_DOUBLE_EQ(synth->noteLengthSeconds(13), 0.125);
  EXPECT_DOUBLE_EQ(synth->noteLengthSeconds(27), 0.5);  // outside the table: one quarter
}

namespace {
// Answers each slot's sequencer phase from a table and records the questions.
class PhaseSynth : public FixtureSynth {
 public:
  using FixtureSynth::FixtureSynth;
  // Keeps the questions in the order asked, so a test can check which slots were asked, in what
  // order and with which resolution. phases has three entries, so the synth must not have more
  // than three slots.
  float instrumentSequencerPhase(int slot, bool before, int resolution) override {
    asked.push_back({slot, before ? 1 : 0, resolution});
    return phases[slot];
  }
  float phases[3] = {};
  std::vector<std::array<int, 3>> asked;  // slot, before, resolution
};
}  // namespace

// A sequencer asks the synth through its link for another slot's phase: the synth's own
// answer must be reached, with the resolution passed unchanged.
TEST(SynthSequencerLink, OtherSequencerPhaseAsksTheOtherSlotsInOrder) {
  PhaseSynth synth(&FakeHost::callback, 3);
  synth.open();
  // The call goes through the link's type on purpose. It must be dispatched to the synth's answer
  // and not end in the interface's own.
  SequencerSynthLink* link = &synth;
  synth.phases[0] = 0.0005f;  // too small to count
  synth.phases[1] = 0.25f;
  synth.phases[2] = 0.75f;
  // Slots are asked from 0 upward until one gives a phase large enough to count. Slot 0 answers
  // 0.0005 and is passed over, slot 1 answers 0.25 and ends the search, and slot 2 is the caller.
  EXPECT_FLOAT_EQ(link->otherSequencerPhase(2, 13), 0.25f);
  const std::vector<std::array<int, 3>> expected = {{0, 1, 13}, {1, 1, 13}};
  EXPECT_EQ(synth.asked, expected);
  synth.asked.clear();
  EXPECT_FLOAT_EQ(link->otherSequencerPhase(1, 4), 0.75f);  // the caller's own slot is skipped
  // The middle value tells whether the asked slot comes before the caller: 1 for slot 0, 0 for
  // slot 2 when slot 1 asks.
  const std::vector<std::array<int, 3>> expected2 = {{0, 1, 4}, {2, 0, 4}};
  EXPECT_EQ(synth.asked, expected2);
  synth.phases[2] = 0.0f;
  // With no phase large enough the answer is exactly 0, not the 0.0005 of slot 0.
  EXPECT_FLOAT_EQ(link->otherSequencerPhase(1, 4), 0.0f);
  synth.close();  // no idle tick may reach the override while the object goes
}

// File dialogs resolve their initial files against the library folder of the system
// settings, not against the folder the plug-in was loaded from.
class LibraryFolder : public utiltest::IsolatedSettings {
 protected:
  void TearDown() override {
    // The synth must go before the base class ends the isolated settings. Left to the fixture's
    // destructor it would be destroyed after them.
    synth.reset();
    IsolatedSettings::TearDown();
  }
  std::unique_ptr<FixtureSynth> synth;
};

TEST_F(LibraryFolder, DialogsStartBesideTheSettingsLibraryFolder) {
  synth = std::make_unique<FixtureSynth>(&FakeHost::callback, 1);
  synth->open();
  ASSERT_TRUE(synth->isOpened());
  const std::string library = utiltest::sys(dir / "Lib" / "Sounds");
  synth->sysGlo().setText(0, SysGlo_c::DefaultLibraryPath, library.c_str());
  // The two folders must differ, or the start folder checked below could not tell which of them
  // was used.
  ASSERT_NE(synth->getPluginFolder().text(), library);
  EXPECT_EQ(synth->libraryFolder(), library);

  std::vector<plat::FileDialogRequest> requests;
  // Answers as a cancelled dialog: no file chosen and false returned, so run() gives an empty
  // result.
  plat::setFileDialogResponder([&requests](const plat::FileDialogRequest& r, std::string& chosen) {
    requests.push_back(r);
    chosen.clear();
    return false;
  });
  {
    FileDialog_c dialog(synth.get());
    // A relative initial file is resolved against the library folder: Lib/Sounds with
    // "..\Waveforms" becomes Lib/Waveforms.
    dialog.setInitialFile(PathName_c(utiltest::w("..\\Waveforms")));
    EXPECT_TRUE(dialog.run().empty());
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].startFolder, utiltest::sys(dir / "Lib" / "Waveforms"));
  std::string stored;
  // The start folder is stored under the dialog's default value name even though the dialog was
  // cancelled.
  ASSERT_TRUE(readRegistryString(FileDialog_c::kDefaultValueName, stored));
  EXPECT_EQ(stored, utiltest::sys(dir / "Lib" / "Waveforms"));
}

TEST(SampleCounts, StopAtTheTopInsteadOfOverflowing) {
  struct Case {
    int32_t counter, n, expected;
  };
  // The sum stops at INT32_MAX: INT32_MAX - 256 plus 256 just reaches it, and INT32_MAX - 100 plus
  // 256 would pass it by 156. A count of zero or below leaves the counter as it is, so 5 with -3
  // stays 5 and the counter cannot run backwards.
  for (const Case& c : {Case{0, 256, 256}, Case{INT32_MAX - 256, 256, INT32_MAX}, Case{INT32_MAX - 100, 256, INT32_MAX},
                        Case{INT32_MAX, 64, INT32_MAX}, Case{5, 0, 5}, Case{5, -3, 5}})
    EXPECT_EQ(Synth::countSamples(c.counter, c.n), c.expected) << c.counter << " + " << c.n;
}

}  // namespace synth_inside_test
