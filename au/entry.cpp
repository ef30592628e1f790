// The bundle's one export: the Component Manager calls it for every request on
// every instance. Open creates a Cindervault (under the SDK's component-open
// mutex); everything else goes to the SDK's dispatch. No exception leaves it.
#include "Cindervault.h"

extern "C" __attribute__((visibility("default"))) ComponentResult CindervaultEntry(ComponentParameters* params,
                                                                                   Cindervault* obj)
{
    return ComponentEntryPoint<Cindervault>::Dispatch(params, obj);
}
