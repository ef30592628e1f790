// Prints the factory presets as the Ardour test expects to see them: the
// name, a tab, and the five values as Ardour's Lua prints them ("%.6f"),
// one preset a line, in the core's order.
#include "plugin/presets.h"

#include <cstdio>

int main()
{
    for (const cindervault::FactoryPreset& preset : cindervault::factoryPresets)
    {
        std::printf("%s\t", preset.name);
        for (int i = 0; i < cindervault::parameterCount; ++i)
            std::printf(i == 0 ? "%.6f" : " %.6f", static_cast<double>(preset.values[i]));
        std::printf("\n");
    }
    return 0;
}
