// The Cindervault VST 3 effect: one object that is the component, the audio
// processor and the edit controller at once (the single-component design), so
// a host finds the controller by asking the component for it. It holds two
// copies of the five values, as the format separates them: the processor's,
// which only the component state and the processing call's parameter changes
// set, and the controller's, which the host's edit calls and the component
// state handed to the controller set. The processor's side is the core's
// plug-in instance: the engine, its values and the rate.
#pragma once

#include "plugin/Instance.h"
#include "vst3/abi/Vst3Abi.h"

#include <atomic>

namespace cindervault
{

// IComponent and IEditController both declare setState and getState with the
// same signature; a class deriving from both could give only one body to each.
// Each adapter overrides its interface's pair and forwards to names of its own.
class ComponentStateAdapter : public vst3::IComponent
{
public:
    vst3::tresult VST3_CALL setState(vst3::IBStream* state) final { return readComponentState(state); }
    vst3::tresult VST3_CALL getState(vst3::IBStream* state) final { return writeComponentState(state); }

protected:
    virtual vst3::tresult readComponentState(vst3::IBStream* state) = 0;
    virtual vst3::tresult writeComponentState(vst3::IBStream* state) = 0;
};

class ControllerStateAdapter : public vst3::IEditController
{
public:
    vst3::tresult VST3_CALL setState(vst3::IBStream* state) final { return readControllerState(state); }
    vst3::tresult VST3_CALL getState(vst3::IBStream* state) final { return writeControllerState(state); }

protected:
    virtual vst3::tresult readControllerState(vst3::IBStream* state) = 0;
    virtual vst3::tresult writeControllerState(vst3::IBStream* state) = 0;
};

class CindervaultVst3 final : public ComponentStateAdapter,
                              public vst3::IAudioProcessor,
                              public ControllerStateAdapter,
                              public vst3::IUnitInfo,
                              public vst3::IProcessContextRequirements
{
public:
    // A new instance with one reference, the caller's; null if there is no
    // memory for it.
    static CindervaultVst3* create();

    CindervaultVst3(const CindervaultVst3&) = delete;
    CindervaultVst3& operator=(const CindervaultVst3&) = delete;

    // FUnknown, one body for all three bases.
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override;
    vst3::uint32 VST3_CALL release() override;

    // IPluginBase, shared by the component and the controller.
    vst3::tresult VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_CALL terminate() override;

    // IComponent
    vst3::tresult VST3_CALL getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VST3_CALL setIoMode(vst3::IoMode mode) override;
    vst3::int32 VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                       vst3::BusInfo& bus) override;
    vst3::tresult VST3_CALL getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                        vst3::TBool state) override;
    vst3::tresult VST3_CALL setActive(vst3::TBool state) override;

    // IAudioProcessor
    vst3::tresult VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                               vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult VST3_CALL getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                              vst3::SpeakerArrangement& arr) override;
    vst3::tresult VST3_CALL canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 VST3_CALL getLatencySamples() override;
    vst3::tresult VST3_CALL setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3_CALL setProcessing(vst3::TBool state) override;
    vst3::tresult VST3_CALL process(vst3::ProcessData& data) override;
    vst3::uint32 VST3_CALL getTailSamples() override;

    // IProcessContextRequirements: nothing of the process context is read.
    vst3::uint32 VST3_CALL getProcessContextRequirements() override { return 0; }

    // IEditController
    vst3::tresult VST3_CALL setComponentState(vst3::IBStream* state) override;
    vst3::int32 VST3_CALL getParameterCount() override;
    vst3::tresult VST3_CALL getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                  vst3::String128 string) override;
    vst3::tresult VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                  vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_CALL createView(vst3::FIDString name) override;

    // IUnitInfo: the root unit and the factory program list (programs.cpp)
    vst3::int32 VST3_CALL getUnitCount() override;
    vst3::tresult VST3_CALL getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 VST3_CALL getProgramListCount() override;
    vst3::tresult VST3_CALL getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult VST3_CALL getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                           vst3::String128 name) override;
    vst3::tresult VST3_CALL getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex,
                                           vst3::CString attributeId, vst3::String128 attributeValue) override;
    vst3::tresult VST3_CALL hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 programIndex) override;
    vst3::tresult VST3_CALL getProgramPitchName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                                vst3::int16 midiPitch, vst3::String128 name) override;
    vst3::UnitID VST3_CALL getSelectedUnit() override;
    vst3::tresult VST3_CALL selectUnit(vst3::UnitID unitId) override;
    vst3::tresult VST3_CALL getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                                         vst3::int32 channel, vst3::UnitID& unitId) override;
    vst3::tresult VST3_CALL setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                               vst3::IBStream* data) override;

    CindervaultVst3();

    // For the editor's view (view.cpp), on the host's GUI thread: the
    // controller's values, the processor's rate, and the view's edits made
    // the controller's and reported to the host's component handler.
    enum class EditStep
    {
        begin,
        perform,
        end
    };
    float editorValue(int index) const { return controllerValues.get(index); }
    double editorSampleRate() const { return instance.sampleRate(); }
    void editorEdit(EditStep step, vst3::ParamID id, vst3::ParamValue value = 0.0);

private:
    ~CindervaultVst3();

    vst3::tresult readComponentState(vst3::IBStream* state) override;
    vst3::tresult writeComponentState(vst3::IBStream* state) override;
    vst3::tresult readControllerState(vst3::IBStream* state) override;
    vst3::tresult writeControllerState(vst3::IBStream* state) override;

    // The program-change parameter on the controller's side (programs.cpp).
    vst3::tresult selectProgram(vst3::ParamValue value);
    vst3::tresult programText(vst3::ParamValue value, vst3::String128 string);
    vst3::tresult programFromText(const vst3::char16* string, vst3::ParamValue& value);

    std::atomic<vst3::uint32> referenceCount{1};
    // The processor: its values are set by the component state (UI thread,
    // possibly while audio runs) and by the processing call's parameter
    // changes; its rate by setupProcessing, which the format allows only while
    // the processor is inactive.
    PluginInstance instance{PluginFormat::vst3};
    // The controller's copy: the host's edit calls and setComponentState.
    ParameterStore controllerValues;
    // Kept from setComponentHandler (UI thread only) until replaced or terminate.
    vst3::IComponentHandler* componentHandler = nullptr;
    // The program-change parameter's last value on the controller.
    std::atomic<double> programValue{0.0};
    // True while a chosen program's values are being handed to the host (UI thread).
    bool reportingProgram = false;
};

} // namespace cindervault
