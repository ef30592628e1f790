// A factory preset chosen in the editor, as a format without a program
// parameter records it: the user's edit of each of the five values, one
// gesture each, so that the host can undo and automate it.
#pragma once

#include "plugin/presets.h"

namespace cindervault
{

// `edits` has beginEdit(index), performEdit(index, float), endEdit(index).
// An index past the list changes nothing.
template <typename Edits> void editPresetValues(int preset, Edits& edits)
{
    const FactoryPreset* chosen = preset >= 0 ? factoryPresetAt(static_cast<std::size_t>(preset)) : nullptr;
    if (chosen == nullptr) return;
    for (int index = 0; index < parameterCount; ++index)
    {
        edits.beginEdit(index);
        edits.performEdit(index, chosen->values[index]);
        edits.endEdit(index);
    }
}

} // namespace cindervault
