// Writes the bundle's Info.plist, the Audio Unit's registration, from the
// plug-in's identity: the build runs it, so the codes, names and version the
// host registers are the ones the component reports.
//   cindervault_au_plist <executable name> <output file>
#include "plugin/identity.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <executable name> <output file>\n", argv[0]);
        return 2;
    }
    namespace id = cindervault::identity;
    std::ofstream plist(argv[2], std::ios::binary);
    plist << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleDevelopmentRegion</key>
	<string>English</string>
	<key>CFBundleExecutable</key>
	<string>)"
          << argv[1] << R"(</string>
	<key>CFBundleIdentifier</key>
	<string>)"
          << id::auBundleIdentifier << R"(</string>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>CFBundleName</key>
	<string>)"
          << id::productName << R"(</string>
	<key>CFBundlePackageType</key>
	<string>BNDL</string>
	<key>CFBundleShortVersionString</key>
	<string>)"
          << id::versionString << R"(</string>
	<key>CFBundleSignature</key>
	<string>????</string>
	<key>CFBundleVersion</key>
	<string>)"
          << id::versionString << R"(</string>
	<key>AudioComponents</key>
	<array>
		<dict>
			<key>type</key>
			<string>)"
          << id::auType << R"(</string>
			<key>subtype</key>
			<string>)"
          << id::productCode << R"(</string>
			<key>manufacturer</key>
			<string>)"
          << id::auManufacturer << R"(</string>
			<key>name</key>
			<string>)"
          << id::productName << ": " << id::productName << R"(</string>
			<key>description</key>
			<string>)"
          << id::shortDescription << R"(</string>
			<key>version</key>
			<integer>)"
          << id::auVersion << R"(</integer>
		</dict>
	</array>
</dict>
</plist>
)";
    plist.close();
    return plist ? 0 : 1;
}
