// The editor's view: what createView("editor") hands the host. It embeds the
// plug-in's editor in the host's window and turns the editor's edits into the
// controller's edits through the host's component handler, on the thread that
// calls the view. On Linux it is driven by the run loop the host's frame
// offers; on Windows by its own window's messages.
#pragma once

#include "vst3/abi/Vst3Abi.h"

namespace cindervault
{

class CindervaultVst3;

// A new view with one reference, the caller's, holding one on the controller;
// null if there is no memory. Cheap until attached: hosts make views only to
// ask which window types they support.
vst3::IPlugView* createEditorView(CindervaultVst3& controller);

} // namespace cindervault
