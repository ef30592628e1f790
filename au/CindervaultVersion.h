// The Audio Unit's version: major in the high 16 bits, then one byte of minor
// version and one of revision. Info.plist carries the same number (65536).
#pragma once

constexpr unsigned kCindervaultVersion = 0x00010000; // 1.0.0
