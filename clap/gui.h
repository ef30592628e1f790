// The plug-in's editor in CLAP: the gui extension, and the timer and
// descriptor callbacks through which the host's loop drives it on Linux. All
// of it on the host's main thread.
#pragma once

#include "clap/abi/ClapAbi.h"
#include "editor/Editor.h"

namespace cindervault
{

class CindervaultClap;

// The records of "clap.gui", "clap.timer-support" and "clap.posix-fd-support",
// or null for any other id.
const void* clapGuiExtension(const char* id);

// One editor of an instance, from the gui's create to its destroy.
class ClapGui final : private editor::EditorHost
{
public:
    explicit ClapGui(CindervaultClap& owner);
    ~ClapGui();
    ClapGui(const ClapGui&) = delete;
    ClapGui& operator=(const ClapGui&) = delete;

    editor::Editor& window() { return editorWindow; }
    // Embeds the editor in the host's window and hooks it into the host's loop.
    bool attach(const clap::clap_window& parent);
    void onTimer(clap::clap_id id);
    void onDescriptor(int fd);

private:
    void detach();
    float parameterValue(int index) override;
    void beginEdit(int index) override;
    void performEdit(int index, float value) override;
    void endEdit(int index) override;
    void choosePreset(int preset) override;

    CindervaultClap& owner;
    editor::Editor editorWindow;
    double shownRate;
    clap::clap_id timerId = clap::invalidId;
    int descriptor = -1;
};

} // namespace cindervault
