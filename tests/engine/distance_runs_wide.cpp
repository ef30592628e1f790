// wholeStagesRun as the fused frame loop compiles it (with AVX: the 256-bit
// wavefront), behind one plain function. Nothing else is compiled for AVX, so
// no test helper or library template compiled here can stand in for the
// portable copies the rest of the test binary uses.
#include "engine/distance.h"

namespace cindervault::test
{

void wholeStagesRunWide(double (*stages)[2], const BlockControls& c, Pair* values, std::int32_t count)
{
    wholeStagesRun(stages, c, values, count);
}

} // namespace cindervault::test
