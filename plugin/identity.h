// Who Cindervault is, in every plug-in format: names, the version, and the
// identifiers hosts store in their projects. Every identifier here is chosen
// once and never changed after a release, or saved projects lose the plug-in.
#pragma once

#include "plugin/version.h" // generated from the project's one version number

#include <cstdint>

namespace cindervault::identity
{

constexpr char productName[] = "Cindervault";
constexpr char vendorName[] = "brackenfold";

// One line on what the plug-in is, for formats that describe it to users.
constexpr char productDescription[] = "A stereo algorithmic reverb: an undersampled network of delay lines "
                                      "with a slowly wandering feedback gain, darkened by averaging stages.";

// The same in a few words, for formats with a short field for it (the Audio
// Unit's registration, CLAP's descriptor).
constexpr char shortDescription[] = "Stereo algorithmic reverb";

// The names of the one input and the one output, for formats that name them.
constexpr char inputBusName[] = "Stereo In";
constexpr char outputBusName[] = "Stereo Out";

// The licence (LICENSE at the top of the tree), for formats that declare one.
constexpr char licenseUri[] = "http://opensource.org/licenses/MIT";

// The four-character product code: the VST 2.4 unique ID (packed as that
// interface packs its codes, 0x63766c74 in every saved project) and the Audio
// Unit subtype.
constexpr char productCode[] = "cvlt";

// VST 2.4: the vendor version as hosts expect it (1.0.0 is 1000).
constexpr std::int32_t vstVendorVersion = versionMajor * 1000 + versionMinor * 100 + versionPatch * 10;

// Audio Unit: the component's type, subtype and manufacturer codes, the bundle
// identifier, and the version (major in the high 16 bits, then a byte each of
// minor version and revision).
constexpr char auType[] = "aufx";
constexpr char auManufacturer[] = "Cndv";
constexpr char auBundleIdentifier[] = "com.cindervault.audiounit.Cindervault";
constexpr std::uint32_t auVersion = (static_cast<std::uint32_t>(versionMajor) << 16) |
                                    (static_cast<std::uint32_t>(versionMinor) << 8) |
                                    static_cast<std::uint32_t>(versionPatch);

// LV2: the plug-in's URI.
constexpr char lv2Uri[] = "urn:brackenfold:cindervault";

// CLAP: the plug-in's reverse-domain id.
constexpr char clapId[] = "com.brackenfold.cindervault";

// VST 3: the class ID as its four 32-bit words; each platform lays them out in
// its own byte order.
constexpr std::uint32_t vst3ClassId[4] = {0x970169CF, 0x698A4FA4, 0x82E89881, 0x7D4F9C53};

} // namespace cindervault::identity
