// The edit controller through the loaded bundle: interfaces, lifecycle, connection, and the
// parameters with their texts.

#include "Bundle.h"

#include "model/Parameters.h"

#include "hostlib/Strings.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::host::HostApplication;
using tovik::test::create;
using tovik::test::narrow;

namespace {

// Each test gets a fresh edit controller (class index 1), initialized with its own host
// application; TearDown terminates it unless the test has released it.
class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        controller = create<IEditController>(1);
        ASSERT_TRUE(controller);
        host = owned(new HostApplication());
        ASSERT_EQ(controller->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    }
    void TearDown() override {
        if (controller) controller->terminate();
    }

    // Formats value for id and narrows the UTF-16 result; a non-OK return also fails the test.
    std::string text(ParamID id, ParamValue value) {
        String128 out;
        EXPECT_EQ(controller->getParamStringByValue(id, value, out), kResultOk);
        return narrow(out);
    }
    ParamValue parse(ParamID id, const std::string& typed) {
        // Widened to UTF-16, the form in which a host passes typed text.
        std::u16string wide = tovik::host::toUtf16(typed);
        // Starts at -1 so that a value left unwritten cannot pass as a valid result.
        ParamValue value = -1.0;
        EXPECT_EQ(controller->getParamValueByString(id, reinterpret_cast<TChar*>(wide.data()), value),
                  kResultOk);
        return value;
    }

    IPtr<IEditController> controller;
    IPtr<HostApplication> host;
};

constexpr int32 kAutomate = ParameterInfo::kCanAutomate;

// Every title in id order, built from the documented list rather than from the table.
std::vector<std::string> expectedTitles() {
    // Ids 0 to 69 in order: seven globals, then six slots of a module plus P1 to P5 (Slot 1 Module
    // is 7, Slot 6 Module 37), Locked Slots at 43, the mutes at 44 to 49, the hidden P6 to P8 at
    // 50 to 67, Sync at 68 and Level at 69.
    std::vector<std::string> titles = {"Randomize", "Chaos",  "Mix",      "Seed High",
                                       "Seed Low",  "Bypass", "Character"};
    for (int n = 1; n <= 6; ++n) {
        titles.push_back("Slot " + std::to_string(n) + " Module");
        for (int p = 1; p <= 5; ++p)
            titles.push_back("Slot " + std::to_string(n) + " P" + std::to_string(p));
    }
    titles.push_back("Locked Slots");
    for (int n = 1; n <= 6; ++n)
        titles.push_back("Module Mute" + std::to_string(n));
    for (int n = 1; n <= 6; ++n)
        for (int p = 6; p <= 8; ++p)
            titles.push_back("Slot " + std::to_string(n) + " P" + std::to_string(p));
    titles.push_back("Sync");
    titles.push_back("Level");
    // Sized to the full parameter count; the four named ids below are then set by constant rather
    // than by position.
    titles.resize(static_cast<size_t>(tovik::kParameterCount));
    titles[tovik::kParamProgram] = "Program";
    titles[tovik::kParamMorph] = "Morph";
    titles[tovik::kParamTargetSeedHigh] = "Morph Target Seed High";
    titles[tovik::kParamTargetSeedLow] = "Morph Target Seed Low";
    return titles;
}

} // namespace

TEST_F(ControllerTest, LifecycleKeepsAndDropsHostReferences) {
    IPtr<tovik::host::ComponentHandler> handler = owned(new tovik::host::ComponentHandler());
    IPtr<tovik::test::CountingPoint> peer = owned(new tovik::test::CountingPoint());
    FUnknownPtr<IConnectionPoint> point(controller);
    ASSERT_TRUE(point);

    // Taken after SetUp's initialize, so hostRefs includes the controller's own reference to the
    // host.
    const uint32 hostRefs = host->refs();
    EXPECT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(handler->refs(), 2u) << "setting the same handler twice adds one reference";
    EXPECT_EQ(point->connect(peer.get()), kResultOk);
    EXPECT_EQ(point->connect(peer.get()), kResultOk);
    // Connecting the same peer twice also holds only one reference.
    EXPECT_EQ(peer->refs(), 2u);
    EXPECT_EQ(point->disconnect(owned(new tovik::test::CountingPoint()).get()), kResultOk);
    EXPECT_EQ(peer->refs(), 2u) << "disconnecting another object keeps the peer";

    // terminate gives back the handler, the peer and the host together.
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(handler->refs(), 1u);
    EXPECT_EQ(peer->refs(), 1u);
    EXPECT_EQ(host->refs(), hostRefs - 1);

    // A second life after terminate, then the final release drops everything.
    EXPECT_EQ(controller->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    controller->setComponentHandler(handler.get());
    point->connect(peer.get());
    // A null handler releases the current one.
    EXPECT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(handler->refs(), 1u);
    controller->setComponentHandler(handler.get());
    // Releasing both pointers destroys the controller with a handler and a peer set but no
    // terminate; their references and the host's still come back.
    point = nullptr;
    controller = nullptr;
    EXPECT_EQ(handler->refs(), 1u);
    EXPECT_EQ(peer->refs(), 1u);
    EXPECT_EQ(host->refs(), hostRefs - 1);
}

TEST_F(ControllerTest, EditController2AndMessages) {
    FUnknownPtr<IEditController2> second(controller);
    ASSERT_TRUE(second);
    // Knob mode is accepted, help and the about box are declined with kResultFalse, and a null
    // message is refused.
    EXPECT_EQ(second->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(second->openHelp(false), kResultFalse);
    EXPECT_EQ(second->openAboutBox(false), kResultFalse);
    FUnknownPtr<IConnectionPoint> point(controller);
    EXPECT_EQ(point->notify(nullptr), kInvalidArgument);
}

TEST_F(ControllerTest, ParameterTableRows) {
    struct Row {
        int32 id;
        const char* title;
        const char* shortTitle;
        const char* units;
        int32 steps;
        double defaultValue;
        int32 flags;
    };
    // Spot checks at each group's ends: a Module lists 17 steps (18 entries), Locked Slots has 63
    // steps for its six bits, the mutes have no short title, and P6 to P8 are hidden, with the
    // full title as their short title.
    const Row rows[] = {
        {0, "Randomize", "CHANGE", "", 1, 0.0, kAutomate},
        {1, "Chaos", "Chaos", "%", 0, 0.5, kAutomate},
        {2, "Mix", "Mix", "%", 0, 1.0, kAutomate},
        {3, "Seed High", "SeedH", "", 0, 0.0, ParameterInfo::kIsReadOnly},
        {4, "Seed Low", "SeedL", "", 0, 0.0, ParameterInfo::kIsReadOnly},
        {5, "Bypass", "Bypass", "", 1, 0.0, kAutomate | ParameterInfo::kIsBypass},
        {6, "Character", "Char", "", 4, 0.0, kAutomate},
        {7, "Slot 1 Module", "S1 Mod", "", 17, 0.0, kAutomate | ParameterInfo::kIsList},
        {8, "Slot 1 P1", "S1 P1", "", 0, 0.0, kAutomate},
        {12, "Slot 1 P5", "S1 P5", "", 0, 0.0, kAutomate},
        {37, "Slot 6 Module", "S6 Mod", "", 17, 0.0, kAutomate | ParameterInfo::kIsList},
        {42, "Slot 6 P5", "S6 P5", "", 0, 0.0, kAutomate},
        {43, "Locked Slots", "Locks", "", 63, 0.0, kAutomate},
        {44, "Module Mute1", "", "", 1, 0.0, kAutomate},
        {49, "Module Mute6", "", "", 1, 0.0, kAutomate},
        {50, "Slot 1 P6", "Slot 1 P6", "", 0, 0.0, kAutomate | ParameterInfo::kIsHidden},
        {67, "Slot 6 P8", "Slot 6 P8", "", 0, 0.0, kAutomate | ParameterInfo::kIsHidden},
        {68, "Sync", "SYNC", "", 1, 0.0, kAutomate},
        {69, "Level", "LEVEL", "", 1, 0.0, kAutomate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ParameterInfo info;
        // Filled with 0xAB so that an unwritten field or an unterminated string shows up.
        std::memset(static_cast<void*>(&info), 0xAB, sizeof(info));
        ASSERT_EQ(controller->getParameterInfo(row.id, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(row.id));
        EXPECT_EQ(narrow(info.title), row.title);
        EXPECT_EQ(narrow(info.shortTitle), row.shortTitle);
        EXPECT_EQ(narrow(info.units), row.units);
        EXPECT_EQ(info.stepCount, row.steps);
        EXPECT_EQ(info.defaultNormalizedValue, row.defaultValue);
        EXPECT_EQ(info.unitId, 0) << "root unit";
        EXPECT_EQ(info.flags, row.flags);
        // The last of the 128 units is zero, so titles and units end inside the buffer.
        EXPECT_EQ(info.title[127], 0);
        EXPECT_EQ(info.units[127], 0);
    }
}

TEST_F(ControllerTest, ParameterTableAsAWhole) {
    ASSERT_EQ(controller->getParameterCount(), tovik::kParameterCount);
    const std::vector<std::string> titles = expectedTitles();
    ASSERT_EQ(titles.size(), static_cast<size_t>(tovik::kParameterCount));
    std::set<ParamID> ids;
    int bypassCount = 0;
    // Titles are checked by index against the id-ordered list, so the table must list ids in
    // order.
    for (int32 i = 0; i < tovik::kParameterCount; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(narrow(info.title), titles[static_cast<size_t>(i)]) << i;
        ids.insert(info.id);
        // What the SDK validator and hosts refuse.
        EXPECT_GE(info.stepCount, 0);
        EXPECT_TRUE(info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0);
        // A parameter may not be both automatable and read-only.
        EXPECT_FALSE((info.flags & ParameterInfo::kCanAutomate) && (info.flags & ParameterInfo::kIsReadOnly));
        if (info.flags & ParameterInfo::kIsBypass) ++bypassCount;
    }
    // A set of ids as large as the count means no two entries share an id.
    EXPECT_EQ(ids.size(), static_cast<size_t>(tovik::kParameterCount));
    EXPECT_EQ(bypassCount, 1);
    ParameterInfo info{};
    // One past the end and -1 are both refused.
    EXPECT_EQ(controller->getParameterInfo(tovik::kParameterCount, info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);
}

TEST_F(ControllerTest, ValueTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ParamID id;
        double value;
        const char* expected;
    };
    // Toggles switch at 0.5 (0.49 shows the off text); percentages clamp, with NaN shown as 0%;
    // seed halves print four hex digits, 0.5 rounding 32767.5 up to 8000; the module list steps in
    // 17ths; locks, mutes, hidden parameters and the unknown id 1000 show "---".
    const Case cases[] = {
        {0, 0.5, "TRIGGER"},       {0, 0.49, "-"},           {1, 0.5, "50%"},         {1, 0.004, "0%"},
        {2, 1.5, "100%"},          {2, -3.0, "0%"},          {2, nan, "0%"},          {3, 1.0, "FFFF"},
        {3, 0.0, "0000"},          {4, 0.5, "8000"},         {5, 0.5, "BYPASS"},      {5, 0.2, "ACTIVE"},
        {6, 0.0, "RHYTHMIC CHOP"}, {6, 0.26, "SPATIAL BED"}, {6, 7.0, "MICRO SHIFT"}, {7, 0.0, "---"},
        {7, 6.0 / 17.0, "REVERB"}, {7, 1.0, "SKEW"},         {7, 1.0 / 17.0, "CHOP"}, {8, 0.25, "25%"},
        {42, 0.999, "100%"},       {43, 0.5, "---"},         {44, 1.0, "---"},        {50, 0.3, "---"},
        {67, 1.0, "---"},          {68, 0.5, "ON"},          {68, 0.49, "OFF"},       {69, 1.0, "ON"},
        {1000, 0.5, "---"},
    };
    // Unknown ids still return kResultOk, with "---".
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id, c.value), c.expected) << c.id << " at " << c.value;
    // A null output buffer is refused.
    EXPECT_EQ(controller->getParamStringByValue(1, 0.5, nullptr), kInvalidArgument);
}

TEST_F(ControllerTest, TypedTextsAreReadAsNumbers) {
    struct Case {
        ParamID id;
        const char* typed;
        double expected;
    };
    // Typed text is read as a number: toggles switch at 0.5, other values divide by 100 and clamp
    // to 0..1, leading spaces are skipped and trailing text is ignored ("  12.5x" gives 0.125),
    // and unreadable text gives 0. Sync and Level also take ON and OFF in any case, while "BYPASS"
    // and "REVERB" read as 0.
    const Case cases[] = {
        {0, "1", 1.0},    {0, "0.4", 0.0}, {5, "0.5", 1.0},    {5, "BYPASS", 0.0}, {1, "75", 0.75},
        {1, "50%", 0.5},  {1, "abc", 0.0}, {1, "250", 1.0},    {1, "-20", 0.0},    {1, "  12.5x", 0.125},
        {6, "50", 0.5},   {3, "100", 1.0}, {7, "REVERB", 0.0}, {68, "ON", 1.0},    {68, " on", 1.0},
        {68, "OFF", 0.0}, {68, "1", 1.0},  {68, "0.2", 0.0},   {69, "On", 1.0},    {69, "OFF", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parse(c.id, c.typed), c.expected) << c.id << " '" << c.typed << "'";
    // Units outside ASCII do not turn into digits.
    std::u16string accented = u"\u0667"
                              u"5";
    ParamValue value = -1.0;
    EXPECT_EQ(controller->getParamValueByString(1, reinterpret_cast<TChar*>(accented.data()), value),
              kResultOk);
    EXPECT_EQ(value, 0.0);
    // A null string is refused.
    EXPECT_EQ(controller->getParamValueByString(1, nullptr, value), kInvalidArgument);
}

TEST_F(ControllerTest, PlainAndNormalized) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ParamID id;
        double in;
        double toPlain;
        double toNormalized;
    };
    // The toggles Bypass and Randomize snap both ways at 0.5. Other parameters pass through to
    // plain unchanged, even out of range, while plainParamToNormalized clamps 1.5 to 1 and -1 to
    // 0. Locked Slots is not snapped despite its steps.
    const Case cases[] = {
        {5, 0.49, 0.0, 0.0}, {5, 0.5, 1.0, 1.0},   {0, 0.7, 1.0, 1.0},  {1, 0.49, 0.49, 0.49},
        {2, 1.5, 1.5, 1.0},  {2, -1.0, -1.0, 0.0}, {43, 0.3, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(c.id, c.in), c.toPlain) << c.id << " " << c.in;
        EXPECT_NEAR(controller->plainParamToNormalized(c.id, c.in), c.toNormalized, 1e-7)
            << c.id << " " << c.in;
    }
    // NaN becomes 0 rather than propagating.
    EXPECT_EQ(controller->plainParamToNormalized(1, nan), 0.0);
}

TEST_F(ControllerTest, SetParamNormalizedClampsAndRefusesNonFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ParamID id;
        double value;
        tresult expected;
        double stored;
    };
    // Finite values are clamped into 0..1 and stored; NaN and infinity are refused and leave the
    // stored 0.5. The module value comes back as 6/17 rounded to float precision.
    const Case cases[] = {
        {2, 0.25, kResultOk, 0.25},      {2, 2.0, kResultOk, 1.0},
        {2, -0.5, kResultOk, 0.0},       {1, nan, kInvalidArgument, 0.5},
        {1, inf, kInvalidArgument, 0.5}, {43, 1.0, kResultOk, 1.0},
        {67, 0.75, kResultOk, 0.75},     {7, 6.0 / 17.0, kResultOk, static_cast<float>(6.0 / 17.0)},
        {68, 1.0, kResultOk, 1.0},       {69, 1.0, kResultOk, 1.0},
    };
    // initialize drew a sound with a chaos of its own; start the refused cases from a known value.
    ASSERT_EQ(controller->setParamNormalized(1, 0.5), kResultOk);
    for (const Case& c : cases) {
        EXPECT_EQ(controller->setParamNormalized(c.id, c.value), c.expected) << c.id << " " << c.value;
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(c.id), c.stored) << c.id << " " << c.value;
    }
    // An id past the table is refused on set and reads as 0, as does the largest id.
    EXPECT_EQ(controller->setParamNormalized(tovik::kParameterCount, 0.5), kInvalidArgument);
    EXPECT_EQ(controller->getParamNormalized(tovik::kParameterCount), 0.0);
    EXPECT_EQ(controller->getParamNormalized(0xFFFFFFFFu), 0.0);
}
