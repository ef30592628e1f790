// A host for the editor's tests: it holds five values, takes the editor's
// edits into them, and records every call as a line ("begin 0", "perform 0
// 0.75", "end 0", "preset 3").
#pragma once

#include "editor/Editor.h"
#include "plugin/presets.h"

#include <string>
#include <vector>

namespace cindervault::editor
{

class RecordingHost final : public EditorHost
{
public:
    RecordingHost()
    {
        for (int i = 0; i < parameterCount; ++i) values[i] = parameterDefaults[i];
    }
    float parameterValue(int index) override { return values[index]; }
    void beginEdit(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void performEdit(int index, float value) override
    {
        values[index] = value;
        calls.push_back("perform " + std::to_string(index) + " " + std::to_string(value));
    }
    void endEdit(int index) override { calls.push_back("end " + std::to_string(index)); }
    void choosePreset(int preset) override
    {
        calls.push_back("preset " + std::to_string(preset));
        for (int i = 0; i < parameterCount; ++i) values[i] = factoryPresets[preset].values[i];
    }

    float values[parameterCount];
    std::vector<std::string> calls;
};

} // namespace cindervault::editor
