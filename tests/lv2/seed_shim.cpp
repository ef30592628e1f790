// Preloaded into a host process by the tests, never part of the plug-in: seeds
// the C library's rand from CINDERVAULT_TEST_SEED before the host starts, so
// that the noise seeds the plug-in draws at instantiation are known.
#include <cstdlib>

namespace
{

__attribute__((constructor)) void seedRandFromEnvironment()
{
    const char* seed = std::getenv("CINDERVAULT_TEST_SEED");
    if (seed != nullptr) std::srand(static_cast<unsigned>(std::strtoul(seed, nullptr, 10)));
}

} // namespace
