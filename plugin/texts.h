// The texts at the plug-in's edge, one rule each for every format: a value's
// display text (six decimals truncated for VST 2.4, three decimals rounded for
// VST 3 and CLAP), the reading of a text a user typed, the slug a preset's
// name gives the ids hosts store, and the copy of a text into a host's field.
// parameters.h offers all of it with the parameter table.
#pragma once

#include <cstddef>
#include <string>

namespace cindervault
{

// Eight characters and the terminator: the display text's room.
constexpr std::size_t parameterTextSize = 9;

// The display text of a value: the raw 0..1 value with six decimals,
// truncated, as in "0.500000" (the VST 2.4 display text). Stored values are
// always in range; any other is shown clamped to 0..1, and NaN as "NaN".
void formatParameterValue(float value, char (&text)[parameterTextSize]);

// The display text of the formats that show values to three decimals: the
// raw 0..1 value rounded to the nearest thousandth, halves up, as in "0.700"
// (so 0.7f, 0.699999988, is not shown as 0.699). Out of range and NaN as
// formatParameterValue.
void formatRoundedParameterValue(float value, char (&text)[parameterTextSize]);

// Reads a finite decimal number: the display text, or any other a user may
// type, in any locale, with blanks (spaces, tabs) around it. The result is the
// float at or just above the number, so that the value read from a display
// text shows that text again. False for anything else: an empty text, trailing
// characters, "nan", "inf", a number beyond the float range. The value is not
// brought into range.
bool parseParameterValue(const char* text, float& value);

// The three-decimal text of the value a host's double stands for (VST 3, CLAP):
// brought into range as the plug-in would take it, then rounded.
void formatHostValue(int index, double hostValue, char (&text)[parameterTextSize]);

// A typed text as the double a host of VST 3 or CLAP then sends: read, and
// brought into range as the plug-in takes values. False, and `hostValue` left
// alone, where parseParameterValue refuses the text.
bool hostValueFromText(int index, const char* text, double& hostValue);

// The slug of a preset's name in the ids and URIs hosts save in their
// projects: lower-case letters and digits kept, every run of other characters
// one hyphen, none at either end ("Lo-Fi Space" is "lo-fi-space").
std::string presetSlug(const char* name);

// Copies ASCII text into a host's field of `size` units (8- or 16-bit):
// terminated within it, cut at size - 1 units, the rest zero-filled. A null
// text is copied as the empty text; false, and nothing written, for a null
// field or one of no units.
template <typename Unit> bool copyText(Unit* field, std::size_t size, const char* text)
{
    if (field == nullptr || size == 0) return false;
    std::size_t i = 0;
    if (text != nullptr)
        for (; i + 1 < size && text[i] != '\0'; ++i) field[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
    for (; i < size; ++i) field[i] = Unit{0};
    return true;
}

template <typename Unit, std::size_t size> bool copyText(Unit (&field)[size], const char* text)
{
    return copyText(&field[0], size, text);
}

} // namespace cindervault
