// Stand-ins for broken plug-ins: a library with no VST entry at all, and one
// whose entry returns no effect (as a real one does when the host is too old).
#if defined(FAKE_PLUGIN_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) int notAPluginEntry() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) void* VSTPluginMain(void*) { return nullptr; }
#endif
