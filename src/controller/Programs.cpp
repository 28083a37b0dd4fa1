// The presets as the host's own preset menu sees them: one root unit with one program list
// (factory presets, then user presets, as the editor browses them) and the program-change
// parameter that selects from it.

#include "controller/Controller.h"

#include "model/Catalogue.h"
#include "presets/ProgramSound.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

// This is the single list id. getUnitInfo ties the root unit to it, getProgramName and
// getProgramInfo reject any other id, and programListChanged reports it to the host.
constexpr ProgramListID kProgramListId = 1;

// The attribute keys hosts ask getProgramInfo for (the SDK's preset attribute names).
constexpr const char* kAttributeName = "Name";
constexpr const char* kAttributeInstrument = "MusicalInstrument";
constexpr const char* kAttributeStyle = "MusicalStyle";

void widenText(String128 dest, const std::string& text) {
    std::memset(dest, 0, sizeof(String128));
    for (size_t i = 0; i < 127 && i < text.size(); ++i) {
        const auto unit = static_cast<unsigned char>(text[i]);
        dest[i] = static_cast<char16>(unit < 128 ? unit : '?');
    }
}

// Factory presets carry no instrument line: their source is the first word of the name.
std::string instrumentOf(const Preset& preset) {
    // A stored instrument always wins over the name.
    if (!preset.instrument.empty()) return preset.instrument;
    static constexpr const char* kSources[] = {"DRUMS", "BASS", "GUITAR", "SYNTH"};
    // When the name has no space, find gives npos and the whole name is used. For example, "BASS
    // Deep" gives "BASS", while "Bass Deep" gives nothing, because the comparison is exact.
    const std::string first = preset.name.substr(0, preset.name.find(' '));
    for (const char* source : kSources)
        if (first == source) return first;
    return {};
}

} // namespace

// Factory presets come first and user presets follow them in one index space.
int Controller::programCount() const {
    return factoryPresets.size() + userPresets.size();
}

// With 10 factory and 3 user presets, index 11 maps to user preset 1 and index 13 gives nullptr.
const Preset* Controller::programAt(int index) const {
    if (index < 0) return nullptr;
    if (index < factoryPresets.size()) return &factoryPresets[index];
    index -= factoryPresets.size();
    return index < userPresets.size() ? &userPresets[index] : nullptr;
}

// A normalised value picks the nearest index. With 4 programs, last is 3, and 0.5 gives
// lround(1.5) = 2. A non-finite value counts as 0, and with fewer than two programs the result is
// always 0.
int Controller::programFromValue(double value) const {
    const int last = programCount() - 1;
    if (last <= 0) return 0;
    const double v = std::isfinite(value) ? (value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value)) : 0.0;
    return static_cast<int>(std::lround(v * last));
}

// This is the inverse of programFromValue: index 2 of 4 gives 2/3, which rounds back to 2. Indices
// outside the list clamp to 0.0 or 1.0.
double Controller::valueOfProgram(int index) const {
    const int last = programCount() - 1;
    if (last <= 0 || index <= 0) return 0.0;
    return index >= last ? 1.0 : static_cast<double>(index) / last;
}

void Controller::applyProgram(int index) {
    const Preset* preset = programAt(index);
    if (preset == nullptr) return;
    // applyPreset reports as it goes, and a host may act on the reports at once: it plays a copy.
    const Preset chosen = *preset;
    applyPreset(chosen);
    // extras.program is what a reloaded project shows as the selected program.
    params[kParamProgram] = valueOfProgram(index);
    extras.program = index;
}

// Returns nullptr when there is no peer or host application. Otherwise the caller holds one
// reference and must release it after notify.
IMessage* Controller::newPeerMessage(const char* id) {
    if (peer == nullptr || hostApplication == nullptr) return nullptr;
    IMessage* message = nullptr;
    TUID messageIid;
    std::memcpy(messageIid, IMessage::iid, sizeof(TUID));
    if (hostApplication->createInstance(messageIid, messageIid, reinterpret_cast<void**>(&message)) !=
            kResultOk ||
        message == nullptr)
        return nullptr;
    message->setMessageID(id);
    return message;
}

void Controller::sendUserPrograms() {
    IMessage* message = newPeerMessage(kProgramsMessageId);
    if (message == nullptr) return;
    // Only user presets travel to the processor, packed as one contiguous array. An empty list
    // sends zero bytes.
    std::vector<ProgramSound> sounds;
    sounds.reserve(static_cast<size_t>(userPresets.size()));
    for (const Preset& preset : userPresets.all())
        sounds.push_back(programSound(preset));
    if (IAttributeList* attributes = message->getAttributes())
        attributes->setBinary(kProgramsAttribute, sounds.data(),
                              static_cast<uint32>(sounds.size() * sizeof(ProgramSound)));
    peer->notify(message);
    message->release();
}

// The parameter and the processor's list are updated before the host is told, so that a host which
// asks again at once sees the new list.
void Controller::programListChanged(int selectedProgram) {
    // A host that reloads the selected program after the change hears the same sound again.
    params[kParamProgram] = valueOfProgram(selectedProgram);
    extras.program = selectedProgram;
    sendUserPrograms();
    // Without a handler the processor still gets the list, but the host does not hear of the
    // change.
    if (componentHandler == nullptr) return;
    // The program parameter's step count and value texts follow the list.
    componentHandler->restartComponent(kParamTitlesChanged | kParamValuesChanged);
    IUnitHandler* unitHandler = nullptr;
    if (componentHandler->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&unitHandler)) ==
            kResultOk &&
        unitHandler != nullptr) {
        // A program index of -1 tells the host that the whole list changed.
        unitHandler->notifyProgramListChange(kProgramListId, -1);
        unitHandler->release();
    }
}

// ---- IUnitInfo ----

int32 PLUGIN_API Controller::getUnitCount() {
    return 1;
}

tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex != 0) return kInvalidArgument;
    // Clearing the struct leaves every unset field zero.
    std::memset(&info, 0, sizeof info);
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    widenText(info.name, "Root");
    info.programListId = kProgramListId;
    return kResultOk;
}

int32 PLUGIN_API Controller::getProgramListCount() {
    return 1;
}

tresult PLUGIN_API Controller::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    if (listIndex != 0) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = kProgramListId;
    widenText(info.name, "Presets");
    info.programCount = programCount();
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    const Preset* preset = listId == kProgramListId ? programAt(programIndex) : nullptr;
    if (preset == nullptr || name == nullptr) return kInvalidArgument;
    widenText(name, preset->name);
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramInfo(ProgramListID listId, int32 programIndex,
                                              Vst::CString attributeId, String128 attributeValue) {
    const Preset* preset = listId == kProgramListId ? programAt(programIndex) : nullptr;
    if (preset == nullptr || attributeId == nullptr || attributeValue == nullptr) return kInvalidArgument;
    std::string value;
    // An unknown attribute id leaves value empty and ends in kResultFalse.
    if (std::strcmp(attributeId, kAttributeName) == 0)
        value = preset->name;
    else if (std::strcmp(attributeId, kAttributeInstrument) == 0)
        value = instrumentOf(*preset);
    else if (std::strcmp(attributeId, kAttributeStyle) == 0)
        value = characterName(preset->character);
    // kResultFalse also covers an empty value, such as a user preset with no instrument whose name
    // starts with no source word.
    if (value.empty()) return kResultFalse;
    widenText(attributeValue, value);
    return kResultOk;
}

tresult PLUGIN_API Controller::hasProgramPitchNames(ProgramListID, int32) {
    return kResultFalse;
}

tresult PLUGIN_API Controller::getProgramPitchName(ProgramListID, int32, int16, String128) {
    return kResultFalse;
}

UnitID PLUGIN_API Controller::getSelectedUnit() {
    return kRootUnitId;
}

tresult PLUGIN_API Controller::selectUnit(UnitID unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

// Every bus of every media type and direction maps to the root unit.
tresult PLUGIN_API Controller::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    unitId = kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API Controller::setUnitProgramData(int32, int32, IBStream*) {
    return kNotImplemented;
}

} // namespace tovik
