/*
 * Lifetime and common calls of the object behind a component instance. ComponentEntryPoint
 * constructs it and later passes calls down to ComponentEntryDispatch, which deletes it on close.
 * Errors thrown here rely on that entry template to become status results.
 */
#include "ComponentBase.h"

#include <stdexcept>

namespace
{

// Test hook of the stand-in: see StandInFault.
void throwStandInFault(StandInFault fault, OSStatus status)
{
    switch (fault)
    {
    case StandInFault::none:
        return;
    case StandInFault::throwStatus:
        throw status;
    case StandInFault::throwError:
        // The cast selects the entry's OSErr handler; without it the OSStatus handler would catch
        // the value.
        throw static_cast<OSErr>(status);
    case StandInFault::throwBadAlloc:
        throw std::bad_alloc();
    case StandInFault::throwOther:
        throw std::runtime_error("fault injected by the host");
    }
}

} // namespace

ComponentBase::ComponentBase(AudioComponentInstance inInstance) : mComponentInstance(inInstance)
{
    // Must precede the next line, which reads through the instance.
    if (inInstance == nullptr) throwComponentStatus(paramErr);
    throwStandInFault(inInstance->faultOnConstruction, inInstance->faultStatus);
}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version() { return 0; }

void ComponentBase::ThrowInjectedCallFault() const
{
    throwStandInFault(mComponentInstance->faultOnCall, mComponentInstance->faultStatus);
}

bool ComponentBase::CanDo(SInt16 selector)
{
    switch (selector)
    {
    // Open is listed although the dispatch below lacks it, because ComponentEntryPoint serves it.
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
        return true;
    default:
        return false;
    }
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This)
{
    if (params == nullptr || This == nullptr) return paramErr;
    switch (params->what)
    {
    case kComponentCloseSelect:
        // Runs while the object is still whole, so virtual calls reach the derived overrides.
        // After the delete, This must not be used again.
        This->PreDestructor();
        delete This;
        return noErr;
    case kComponentVersionSelect:
        return This->Version();
    case kComponentCanDoSelect:
        if (componentArgumentCount(*params) < 1) return paramErr;
        return CanDo(componentArgument<SInt16>(*params, 0)) ? 1 : 0;
    default:
        return badComponentSelector;
    }
}
