// Command-line parameter settings; see Parameters.h.
#include "tools/render/Parameters.h"

#include "tools/render/Errors.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cindervault::render
{
namespace
{

std::string normalised(const std::string& name)
{
    std::string result;
    for (char c : name)
    {
        if (c == ' ' || c == '/' || c == '-' || c == '_') continue;
        result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return result;
}

struct ShortForm
{
    const char* shortForm;
    const char* pluginName; // normalised
};

// Cindervault's names are cut to the interface's eight characters; these are
// the words a user would type.
constexpr ShortForm shortForms[] = {
    {"position", "positin"}, {"pos", "positin"}, {"rez", "downrez"}, {"distance", "distnce"},
    {"dist", "distnce"},     {"mix", "drywet"},  {"wet", "drywet"},  {"drywetmix", "drywet"},
};

} // namespace

ParameterSetting parseParameterSetting(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw RenderError(ExitCode::usage,
                          "--param '" + text + "' is not of the form Name=value (e.g. --param Regen=0.7)");
    ParameterSetting setting;
    setting.name = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);
    const char* begin = valueText.c_str();
    char* end = const_cast<char*>(begin); // strtod sets it; it never stays null
    errno = 0;
    const double value = std::strtod(begin, &end);
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (valueText.empty() || end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw RenderError(ExitCode::usage, "--param " + setting.name + ": value '" + valueText + "' is not a number");
    if (value < 0.0 || value > 1.0)
        throw RenderError(ExitCode::usage, "--param " + setting.name + ": value " + valueText +
                                               " is outside 0..1 (VST parameters are normalised)");
    setting.value = static_cast<float>(value);
    return setting;
}

int findParameter(const std::vector<std::string>& names, const std::string& requested)
{
    const std::string wanted = normalised(requested);
    if (wanted.empty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (normalised(names[i]) == wanted) return static_cast<int>(i);
    for (const ShortForm& form : shortForms)
    {
        if (wanted != form.shortForm) continue;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (normalised(names[i]) == form.pluginName) return static_cast<int>(i);
    }
    // A plain index.
    if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 6)
    {
        const std::size_t index = static_cast<std::size_t>(std::stoul(wanted));
        if (index < names.size()) return static_cast<int>(index);
    }
    return -1;
}

std::vector<std::string> shortFormsFor(const std::string& name)
{
    std::vector<std::string> forms;
    const std::string key = normalised(name);
    for (const ShortForm& form : shortForms)
        if (key == form.pluginName) forms.emplace_back(form.shortForm);
    return forms;
}

} // namespace cindervault::render
