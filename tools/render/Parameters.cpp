// Command-line parameter settings; see Parameters.h.
#include "tools/render/Parameters.h"

#include "plugin/parameters.h"
#include "tools/render/Errors.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace cindervault::render
{
namespace
{

// Turns Name=value arguments into settings and resolves a name to a parameter index. Parsing
// checks the text alone and keeps the name as typed; the lookup takes the plug-in's names
// separately. Comparisons go through one folding that drops separators and case, so "Dry/Wet" and
// "dry_wet" both become "drywet". The lookup tries full names, then short forms, then a plain
// index, and the first stage that matches wins.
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

// Cindervault's names are cut to eight characters; its symbols are words, and
// these shorter ones are what a user would type.
struct ShortWord
{
    int index; // among Cindervault's parameters
    const char* word;
};
constexpr ShortWord shortWords[] = {
    {parameterPosition, "pos"}, {parameterDownRez, "rez"}, {parameterDistance, "dist"},
    {parameterDryWet, "mix"},   {parameterDryWet, "wet"},
};

} // namespace

std::vector<std::string> shortFormsFor(const std::string& name)
{
    std::vector<std::string> forms;
    for (int index = 0; index < parameterCount; ++index)
    {
        const ParameterInfo& parameter = parameterInfo[index];
        if (normalised(parameter.shortName) != normalised(name)) continue;
        // A symbol that folds to the same text as the name is left out, since the name itself
        // already matches it.
        if (normalised(parameter.symbol) != normalised(name)) forms.emplace_back(parameter.symbol);
        for (const ShortWord& word : shortWords)
            if (word.index == index) forms.emplace_back(word.word);
    }
    return forms;
}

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
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // be mistaken for this value's.
    errno = 0;
    const double value = std::strtod(begin, &end);
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Trailing blanks pass, other trailing text does not: "0.5x" stops at 'x' and is refused. NaN
    // is refused here as well.
    if (valueText.empty() || end == begin || *end != '\0' || std::isnan(value))
        throw RenderError(ExitCode::usage, "--param " + setting.name + ": value '" + valueText + "' is not a number");
    // ERANGE is also set on overflow, where the result is huge; the size test confines this
    // message to underflow such as 1e-400 and leaves 1e400 to the range check.
    if (errno == ERANGE && std::fabs(value) < 1.0)
        throw RenderError(ExitCode::usage, "--param " + setting.name + ": value " + valueText +
                                               " is too small to tell from 0 (write 0)");
    if (!(value >= 0.0 && value <= 1.0))
        throw RenderError(ExitCode::usage, "--param " + setting.name + ": value " + valueText +
                                               " is outside 0..1 (VST parameters are normalised)");
    setting.value = static_cast<float>(value);
    return setting;
}

int findParameter(const std::vector<std::string>& names, const std::string& requested)
{
    const std::string wanted = normalised(requested);
    // A request made of separators alone, such as "-", folds to nothing and must not match a name
    // that does the same.
    if (wanted.empty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (normalised(names[i]) == wanted) return static_cast<int>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        for (const std::string& form : shortFormsFor(names[i]))
            if (normalised(form) == wanted) return static_cast<int>(i);
    // A plain index, digits only (no sign).
    if (requested.find_first_not_of("0123456789") == std::string::npos && requested.size() < 6)
    {
        // The limit of five digits keeps stoul from overflowing, and the text cannot be empty
        // because its folded form was not. "07" gives index 7.
        const std::size_t index = static_cast<std::size_t>(std::stoul(requested));
        if (index < names.size()) return static_cast<int>(index);
    }
    return -1;
}

} // namespace cindervault::render
