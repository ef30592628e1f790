// Stand-in for the Core Audio SDK's component base: the object behind one open
// component instance, the component-open mutex, and the entry template that
// turns a Component Manager call into a call on the object and every exception
// into a status.
#pragma once

#include <AudioUnit/AudioUnit.h>
#include <CoreServices/CoreServices.h>

#include <memory>
#include <mutex>
#include <new>

// Throws a status the way the SDK's classes report errors from deep inside a
// call; the component entry returns it unchanged.
[[noreturn]] inline void throwComponentStatus(OSStatus status) { throw status; }

class ComponentBase
{
public:
    explicit ComponentBase(AudioComponentInstance inInstance);
    virtual ~ComponentBase();

    // Runs once the most derived object is complete, still inside the open call.
    virtual void PostConstructor();
    // Runs just before the close call deletes the object.
    virtual void PreDestructor();

    // The component's version (kComponentVersionSelect).
    virtual OSStatus Version();

    AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }

    // Serves the calls every component has: close, version and can-do. Anything
    // else is badComponentSelector.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

    // Whether this layer serves the selector (for kComponentCanDoSelect).
    static bool CanDo(SInt16 selector);

protected:
    // Throws the fault a test host asked for on every call but close (see
    // StandInFault); does nothing otherwise.
    void ThrowInjectedCallFault() const;

private:
    AudioComponentInstance mComponentInstance;
};

// Holds the process-wide mutex under which components are created, so that
// instances opened on several threads at once are built one at a time.
class ComponentInitLocker
{
public:
    ComponentInitLocker() { Mutex().lock(); }
    ~ComponentInitLocker() { Mutex().unlock(); }
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
};

// The body of a component's exported entry for the class `Class`.
//  - Open: under the component-open mutex, creates a Class for the instance in
//    params[0], runs PostConstructor and stores the object as the instance's
//    storage. An object whose PostConstructor throws is deleted again.
//  - Anything else: Class::ComponentEntryDispatch(params, obj).
// An exception that escapes becomes the result: a thrown OSStatus or OSErr as
// it is, an allocation failure memFullErr, anything else -1. Nothing escapes
// into the host.
template <class Class> class ComponentEntryPoint
{
public:
    static OSStatus Dispatch(ComponentParameters* params, Class* obj)
    {
        try
        {
            if (params == nullptr) return paramErr;
            if (params->what == kComponentOpenSelect)
            {
                ComponentInitLocker lock;
                ComponentInstance instance = componentArgument<ComponentInstance>(*params, 0);
                std::unique_ptr<Class> object(new Class(instance));
                object->PostConstructor();
                SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(object.release()));
                return noErr;
            }
            return Class::ComponentEntryDispatch(params, obj);
        }
        catch (OSStatus status)
        {
            return status;
        }
        catch (OSErr error)
        {
            return error;
        }
        catch (const std::bad_alloc&)
        {
            return memFullErr;
        }
        catch (...)
        {
            return -1;
        }
    }
};
