// The presets as a host's own preset menu reads them through the loaded bundle: the unit and its
// program list, names and attributes, and the program-change parameter over that list.

#include "Bundle.h"
#include "Playing.h"

#include "model/Parameters.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/ProgramSound.h"

#include "hostlib/HostObjects.h"
#include "hostlib/Strings.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::host::HostApplication;
using tovik::test::create;
using tovik::test::narrow;

namespace {

constexpr int kFactoryCount = 206;

class ProgramListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        factory.loadText(tovik::factoryPresetText());
        ASSERT_EQ(factory.size(), kFactoryCount);
        controller = create<IEditController>(1);
        ASSERT_TRUE(controller);
        host = owned(new HostApplication());
        ASSERT_EQ(controller->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
        units = FUnknownPtr<IUnitInfo>(controller);
        ASSERT_TRUE(units) << "the controller offers IUnitInfo";
    }
    void TearDown() override {
        if (controller) controller->terminate();
    }

    // The list the root unit names, as a host finds it.
    ProgramListInfo rootList() {
        UnitInfo unit{};
        EXPECT_EQ(units->getUnitInfo(0, unit), kResultOk);
        for (int32 i = 0; i < units->getProgramListCount(); ++i) {
            ProgramListInfo list{};
            if (units->getProgramListInfo(i, list) == kResultOk && list.id == unit.programListId) return list;
        }
        ADD_FAILURE() << "the root unit's program list is not listed";
        return {};
    }

    tovik::PresetLibrary factory;
    IPtr<IEditController> controller;
    IPtr<HostApplication> host;
    IPtr<IUnitInfo> units;
};

} // namespace

// What the SDK validator checks of units and program lists, and what Ardour reads to fill its
// preset menu: one root unit whose program list holds every preset.
TEST_F(ProgramListTest, OneRootUnitWithOneNamedList) {
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_FALSE(narrow(unit.name).empty());
    EXPECT_NE(unit.programListId, kNoProgramListId);
    EXPECT_EQ(units->getUnitInfo(1, unit), kInvalidArgument);
    EXPECT_EQ(units->getSelectedUnit(), kRootUnitId);

    ASSERT_EQ(units->getProgramListCount(), 1);
    const ProgramListInfo list = rootList();
    EXPECT_FALSE(narrow(list.name).empty());
    EXPECT_GE(list.programCount, kFactoryCount) << "user presets follow the factory set";
    ProgramListInfo none{};
    EXPECT_EQ(units->getProgramListInfo(1, none), kInvalidArgument);

    // The program-change parameter sits in that unit and steps over exactly that list.
    int programParams = 0;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        if ((info.flags & ParameterInfo::kIsProgramChange) == 0) continue;
        ++programParams;
        EXPECT_EQ(info.id, static_cast<ParamID>(tovik::kParamProgram));
        EXPECT_EQ(info.unitId, unit.id);
        EXPECT_EQ(info.stepCount, list.programCount - 1);
        EXPECT_NE(info.flags & ParameterInfo::kIsList, 0);
        EXPECT_EQ(info.flags & ParameterInfo::kIsReadOnly, 0)
            << "the validator refuses read-only program changes";
    }
    EXPECT_EQ(programParams, 1);
}

TEST_F(ProgramListTest, NamesAttributesAndValueTextsFollowTheEditorsOrder) {
    const ProgramListInfo list = rootList();
    const int32 last = list.programCount - 1;
    std::set<std::string> seen;
    for (int32 i = 0; i < kFactoryCount; ++i) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, i, name), kResultOk) << i;
        EXPECT_EQ(narrow(name), factory[i].name) << i;
        // A host's menu item and the parameter's text for the same program agree.
        String128 text{};
        ASSERT_EQ(
            controller->getParamStringByValue(tovik::kParamProgram, static_cast<double>(i) / last, text),
            kResultOk);
        EXPECT_EQ(narrow(text), factory[i].name) << i;
        EXPECT_DOUBLE_EQ(
            controller->normalizedParamToPlain(tovik::kParamProgram, static_cast<double>(i) / last), i);
        EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(tovik::kParamProgram, i),
                         static_cast<double>(i) / last);
    }

    String128 name{};
    EXPECT_EQ(units->getProgramName(list.id, list.programCount, name), kInvalidArgument);
    EXPECT_EQ(units->getProgramName(list.id, -1, name), kInvalidArgument);
    EXPECT_EQ(units->getProgramName(list.id + 1, 0, name), kInvalidArgument);

    struct Attribute {
        int32 program;
        const char* id;
        tresult expected;
        const char* value;
    };
    const Attribute attributes[] = {
        {0, "Name", kResultOk, "DRUMS WRECK EMBER"},
        {0, "MusicalInstrument", kResultOk, "DRUMS"},
        {0, "MusicalStyle", kResultOk, "DESTRUCTIVE"},
        {150, "MusicalInstrument", kResultOk, "SYNTH"},
        // The six last factory presets name no source.
        {205, "MusicalInstrument", kResultFalse, ""},
        {205, "MusicalStyle", kResultOk, "AMBIENT DRIFT"},
        {0, "NoSuchAttribute", kResultFalse, ""},
    };
    for (const Attribute& a : attributes) {
        String128 value{};
        EXPECT_EQ(units->getProgramInfo(list.id, a.program, a.id, value), a.expected)
            << a.program << " " << a.id;
        if (a.expected == kResultOk) {
            EXPECT_EQ(narrow(value), a.value);
        }
    }
}

// A program change handed to the processor with a block, together with the values the host last
// knew of every other parameter (JUCE's first block after choosing a program): the processor plays
// the preset from that block on, on its exact values, and its saved state reloads into the same
// output, the program value sent again included.
TEST(ProgramChange, TheProcessorPlaysThePresetAndItsStateReloadsTheSame) {
    tovik::PresetLibrary factory;
    factory.loadText(tovik::factoryPresetText());
    const int program = 57;
    const double value = static_cast<double>(program) / (kFactoryCount - 1);
    std::map<int32, double> block = {{tovik::kParamProgram, value}};
    for (int32 id = 1; id < tovik::kParamLastExtraValue + 1; ++id)
        if (id != tovik::kParamSeedHigh && id != tovik::kParamSeedLow) block.emplace(id, 0.0);
    block[tovik::kParamCharacter] = 0.25;
    block[tovik::kParamMix] = 1.0;

    tovik::test::Playing live;
    live.fillInput(11);
    ASSERT_EQ(live.run(512, block), kResultOk);
    const std::vector<float> heard = live.output(0, 512);
    const std::vector<char> saved = live.saveState();
    const tovik::test::StateFields played = tovik::test::parseState(saved);
    const tovik::ProgramSound preset = tovik::programSound(factory[program]);
    EXPECT_EQ(played.seed, preset.seed);
    EXPECT_EQ(played.character, preset.character);
    EXPECT_EQ(0, std::memcmp(&played.chain, &preset.chain, sizeof(tovik::Chain)));

    tovik::test::Playing reloaded;
    reloaded.fillInput(11);
    ASSERT_EQ(reloaded.loadState(saved), kResultOk);
    ASSERT_EQ(reloaded.run(512, {{tovik::kParamProgram, value}}), kResultOk);
    EXPECT_EQ(reloaded.output(0, 512), heard);
    EXPECT_EQ(reloaded.saveState(), saved);
}
