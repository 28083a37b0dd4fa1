// The module's exports and class factory, seen through the loaded bundle.

#include "Bundle.h"

#include "shell/ClassIds.h"
#include "tovik/Version.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::bundle;
using tovik::test::narrow;
using tovik::test::refCount;

namespace {

// The subcategory text both class records must carry, with "Fx" repeated before each kind. The
// moduleinfo test expects the same eight entries as a JSON array.
constexpr const char* kSubCategories = "Fx|Modulation|Fx|Delay|Fx|Distortion|Fx|Reverb";

// One expected class record. cid refers to the ID the module exports, and cidString is the hex
// form that uidString prints for it.
struct ClassRow {
    const TUID& cid;
    const char* cidString;
    const char* category;
    const char* name;
};

// Looked up by factory class index, so the processor row must stay first and the controller
// second.
const ClassRow kClasses[] = {
    {tovik::processorClassId, "1B609BF191F89E2406759609D4F16198", "Audio Module Class", "Tovik Dicewright"},
    {tovik::controllerClassId, "0FC7524313D75D66B139A49852F86003", "Component Controller Class",
     "Tovik Dicewright Controller"},
};

// Every byte after a text's terminator must be zero, so the records are fully defined.
template <size_t N> bool zeroPadded(const char (&field)[N]) {
    // strnlen is bounded by N. A field with no terminator gives len == N, and the padding loop
    // then checks nothing.
    const size_t len = strnlen(field, N);
    for (size_t i = len; i < N; ++i)
        if (field[i] != 0) return false;
    return true;
}
// strnlen cannot measure 16-bit text, so this overload counts up to the first zero unit by hand,
// stopping at N.
template <size_t N> bool zeroPadded(const char16 (&field)[N]) {
    size_t len = 0;
    while (len < N && field[len] != 0)
        ++len;
    for (size_t i = len; i < N; ++i)
        if (field[i] != 0) return false;
    return true;
}

// Filling with 0xAB before each call means any byte the factory leaves unwritten shows up as
// non-zero after a terminator. zeroPadded then fails on that byte.
template <typename Info> void fillGarbage(Info& info) {
    std::memset(static_cast<void*>(&info), 0xAB, sizeof(info));
}

} // namespace

// Checks that all five exports resolve, then calls the four entry and exit functions in matched
// pairs three times. Each call must return true.
TEST(Exports, EntryPointsPairAndReturnTrue) {
    for (const char* name : {"InitDll", "ExitDll", "ModuleEntry", "ModuleExit", "GetPluginFactory"})
        EXPECT_NE(bundle().symbol(name), nullptr) << name;
    // The casts fix the signatures the test relies on: only ModuleEntry takes an argument, and
    // nullptr is passed for it.
    auto initDll = reinterpret_cast<bool (*)()>(bundle().symbol("InitDll"));
    auto exitDll = reinterpret_cast<bool (*)()>(bundle().symbol("ExitDll"));
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(bundle().symbol("ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(bundle().symbol("ModuleExit"));
    // Hosts may enter and leave any number of times while the factory stays alive.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(initDll());
        EXPECT_TRUE(moduleEntry(nullptr));
        EXPECT_TRUE(moduleExit());
        EXPECT_TRUE(exitDll());
    }
    // After three rounds of entering and leaving, the factory held by the bundle still answers
    // with both classes.
    EXPECT_EQ(bundle().factory()->countClasses(), 2);
}

// GetPluginFactory must hand back the pointer the bundle already holds and add one reference per
// call.
TEST(Factory, GetPluginFactoryReturnsTheSameObjectWithOneReferencePerCall) {
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(bundle().symbol("GetPluginFactory"));
    IPluginFactory* before = bundle().factory();
    // The baseline absorbs the references the bundle keeps. For example, a count of 1 becomes 3
    // after two calls and returns to 1 after two releases.
    const uint32 count = refCount(before);
    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    EXPECT_EQ(first, before);
    EXPECT_EQ(second, before);
    EXPECT_EQ(refCount(before), count + 2);
    first->release();
    second->release();
    EXPECT_EQ(refCount(before), count);
}

TEST(Factory, FactoryInfoIsZeroFilledAndUnicode) {
    PFactoryInfo info;
    fillGarbage(info);
    // The record is pre-filled with garbage, so the zero padding checked below must come from
    // getFactoryInfo itself.
    ASSERT_EQ(bundle().factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "zelvorin");
    EXPECT_GT(strnlen(info.url, sizeof(info.url)), 0u);
    EXPECT_NE(std::strchr(info.email, '@'), nullptr);
    // The flags must equal kUnicode exactly, so any other bit set fails.
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_TRUE(zeroPadded(info.vendor) && zeroPadded(info.url) && zeroPadded(info.email));
    EXPECT_EQ(bundle().factory()->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST(Factory, ClassInfosAgreeInEveryWidth) {
    // IPluginFactory3 is reached by queryInterface through FUnknownPtr. The ASSERT stops the test
    // if the factory does not offer it.
    FUnknownPtr<IPluginFactory3> factory(bundle().factory());
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->countClasses(), 2);
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ClassRow& row = kClasses[i];
        PClassInfo narrowInfo;
        PClassInfo2 info2;
        PClassInfoW wide;
        fillGarbage(narrowInfo);
        fillGarbage(info2);
        fillGarbage(wide);
        ASSERT_EQ(factory->getClassInfo(i, &narrowInfo), kResultOk);
        ASSERT_EQ(factory->getClassInfo2(i, &info2), kResultOk);
        ASSERT_EQ(factory->getClassInfoUnicode(i, &wide), kResultOk);

        // Checks the ID two ways: its printed hex form against the table, and its raw 16 bytes
        // against the exported TUID.
        EXPECT_EQ(tovik::host::uidString(narrowInfo.cid), row.cidString);
        EXPECT_EQ(std::memcmp(narrowInfo.cid, row.cid, sizeof(TUID)), 0);
        EXPECT_EQ(std::memcmp(info2.cid, row.cid, sizeof(TUID)), 0);
        EXPECT_EQ(std::memcmp(wide.cid, row.cid, sizeof(TUID)), 0);
        // kManyInstances is the cardinality the moduleinfo test expects as 2147483647.
        for (int32 cardinality : {narrowInfo.cardinality, info2.cardinality, wide.cardinality})
            EXPECT_EQ(cardinality, PClassInfo::kManyInstances);

        EXPECT_STREQ(narrowInfo.category, row.category);
        EXPECT_STREQ(info2.category, row.category);
        // In PClassInfoW the category stays 8-bit, so STREQ works. The name, vendor and version
        // fields are 16-bit and are converted with narrow up to their 64 units.
        EXPECT_STREQ(wide.category, row.category);
        EXPECT_STREQ(narrowInfo.name, row.name);
        EXPECT_STREQ(info2.name, row.name);
        EXPECT_EQ(narrow(wide.name, 64), row.name);

        EXPECT_EQ(info2.classFlags, 0u);
        EXPECT_EQ(wide.classFlags, 0u);
        EXPECT_STREQ(info2.subCategories, kSubCategories);
        EXPECT_STREQ(wide.subCategories, kSubCategories);
        EXPECT_STREQ(info2.vendor, "zelvorin");
        EXPECT_STREQ(info2.version, TOVIK_VERSION);
        EXPECT_STREQ(info2.sdkVersion, "VST 3.7.0");
        EXPECT_EQ(narrow(wide.vendor, 64), "zelvorin");
        EXPECT_EQ(narrow(wide.version, 64), TOVIK_VERSION);
        EXPECT_EQ(narrow(wide.sdkVersion, 64), "VST 3.7.0");

        // The padding check runs on every text field of all three record kinds, because each was
        // pre-filled with garbage.
        EXPECT_TRUE(zeroPadded(narrowInfo.category) && zeroPadded(narrowInfo.name));
        EXPECT_TRUE(zeroPadded(info2.name) && zeroPadded(info2.subCategories) && zeroPadded(info2.vendor) &&
                    zeroPadded(info2.version) && zeroPadded(info2.sdkVersion));
        EXPECT_TRUE(zeroPadded(wide.name) && zeroPadded(wide.vendor) && zeroPadded(wide.version) &&
                    zeroPadded(wide.sdkVersion) && zeroPadded(wide.subCategories));
    }
}

TEST(Factory, ClassInfoRefusesBadIndicesAndNullRecords) {
    FUnknownPtr<IPluginFactory3> factory(bundle().factory());
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW wide;
    // -1 lies below the range, 2 equals countClasses, and 1000 is far beyond it. All three must be
    // refused by every info call.
    for (int32 index : {-1, 2, 1000}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument) << index;
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument) << index;
        EXPECT_EQ(factory->getClassInfoUnicode(index, &wide), kInvalidArgument) << index;
    }
    // Index 0 is valid, so only the null record causes the refusal here.
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    // A null host context is accepted rather than refused.
    EXPECT_EQ(factory->setHostContext(nullptr), kResultOk);
}

TEST(Factory, CreateInstanceResults) {
    // An ID that matches neither exported class, used for the "unknown class" case.
    static const TUID unknownCid = INLINE_UID(0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0);
    struct Case {
        const char* what;
        const char* cid;
        const char* iid;
        tresult expected;
    };
    const Case cases[] = {
        {"processor as IComponent", tovik::processorClassId, IComponent::iid, kResultOk},
        {"processor as IAudioProcessor", tovik::processorClassId, IAudioProcessor::iid, kResultOk},
        {"processor as IConnectionPoint", tovik::processorClassId, IConnectionPoint::iid, kResultOk},
        {"processor as FUnknown", tovik::processorClassId, FUnknown::iid, kResultOk},
        {"processor as IEditController", tovik::processorClassId, IEditController::iid, kNoInterface},
        {"processor as IPluginBase", tovik::processorClassId, IPluginBase::iid, kResultOk},
        {"controller as IPluginBase", tovik::controllerClassId, IPluginBase::iid, kResultOk},
        {"controller as IEditController", tovik::controllerClassId, IEditController::iid, kResultOk},
        {"controller as IEditController2", tovik::controllerClassId, IEditController2::iid, kResultOk},
        {"controller as IComponent", tovik::controllerClassId, IComponent::iid, kNoInterface},
        {"unknown class", unknownCid, IComponent::iid, kNoInterface},
        {"null class", nullptr, IComponent::iid, kInvalidArgument},
        {"null interface", tovik::processorClassId, nullptr, kInvalidArgument},
    };
    for (const Case& c : cases) {
        // Starting with a non-null value proves that every failing call writes nullptr to the out
        // pointer, as checked in the else branch.
        void* obj = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(bundle().factory()->createInstance(c.cid, c.iid, &obj), c.expected) << c.what;
        if (c.expected == kResultOk) {
            ASSERT_NE(obj, nullptr) << c.what;
            // The caller holds the only reference.
            auto* unknown = static_cast<FUnknown*>(obj);
            // A count of 1 means the factory kept no reference of its own. A release returning 0
            // means the object is destroyed then.
            EXPECT_EQ(refCount(unknown), 1u) << c.what;
            EXPECT_EQ(unknown->release(), 0u) << c.what;
        } else {
            EXPECT_EQ(obj, nullptr) << c.what;
        }
    }
    // A null out pointer is refused even for a class and interface that would otherwise succeed.
    EXPECT_EQ(bundle().factory()->createInstance(tovik::processorClassId, IComponent::iid, nullptr),
              kInvalidArgument);
}

TEST(ModuleInfo, DescribesTheSameClassesAsTheFactory) {
    // The file is found relative to the bundle root and read whole into one string.
    std::ifstream in(tovik::test::bundlePath() + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(in.good()) << "moduleinfo.json missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // The checks are plain substring searches, so the exact spacing of each "key": value pair
    // matters. TOVIK_VERSION is joined into its literal at compile time.
    for (const char* expected :
         {"\"Name\": \"Tovik Dicewright\"", "\"Version\": \"" TOVIK_VERSION "\"", "\"Vendor\": \"zelvorin\"",
          "\"Unicode\": true", "\"CID\": \"1B609BF191F89E2406759609D4F16198\"",
          "\"CID\": \"0FC7524313D75D66B139A49852F86003\"", "\"Category\": \"Audio Module Class\"",
          "\"Category\": \"Component Controller Class\"", "\"Name\": \"Tovik Dicewright Controller\"",
          "\"SDKVersion\": \"VST 3.7.0\"",
          "\"Sub Categories\": [\"Fx\", \"Modulation\", \"Fx\", \"Delay\", \"Fx\", \"Distortion\", \"Fx\", "
          "\"Reverb\"]",
          "\"Class Flags\": 0", "\"Cardinality\": 2147483647"})
        EXPECT_NE(json.find(expected), std::string::npos) << expected;
}
