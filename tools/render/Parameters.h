// Parameters given on the command line as Name=value: matched against the
// plug-in's own names without regard to case (and to spaces, '/', '-' and
// '_'), by index, or by the short forms of Cindervault's five.
#pragma once

#include <string>
#include <vector>

namespace cindervault::render
{

struct ParameterSetting
{
    std::string name;
    float value = 0.0f;
};

// "Regen=0.7" -> {"Regen", 0.7f}. Throws RenderError (ExitCode::usage) if
// there is no '=', no name, or the value is not a number from 0 to 1.
ParameterSetting parseParameterSetting(const std::string& text);

// The index of `requested` among `names` (the plug-in's own, in index order),
// or -1.
int findParameter(const std::vector<std::string>& names, const std::string& requested);

// The forms that also reach Cindervault's parameter called `name` (its symbol
// and the short words for it; none for other names).
std::vector<std::string> shortFormsFor(const std::string& name);

} // namespace cindervault::render
