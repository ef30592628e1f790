-- A headless Ardour session that renders a file through Cindervault's VST 3
-- bundle: a stereo track whose input is replaced by impulses (our own Lua DSP,
-- impulses.lua), then Cindervault fully wet, exported for a fixed range.
--   ardour7-lua render.lua <session folder> <export name> <seconds>
-- The bundle must be in the scan cache already (ardour-vst3-scanner).
local folder, exportName, seconds = arg[1], arg[2], tonumber (arg[3])
local rate = 48000

ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_sample_rate (rate)
assert (AudioEngine:start (false) == 0, "the engine did not start")

local session = create_session (folder, "render", rate)
assert (session, "no session")

local tracks = session:new_audio_track (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "no track")
local track = tracks:front ()

local impulses = ARDOUR.LuaAPI.new_luaproc (session, "Cindervault Test Impulses")
assert (not impulses:isnil (), "the impulse script was not found")
assert (track:add_processor_by_index (impulses, 0, nil, true) == 0, "impulses not inserted")

local reverb = ARDOUR.LuaAPI.new_plugin (session, "970169CF698A4FA482E898817D4F9C53", ARDOUR.PluginType.VST3, "")
assert (not reverb:isnil (), "Cindervault (VST 3) was not found")
assert (track:add_processor_by_index (reverb, 1, nil, true) == 0, "Cindervault not inserted")
local insert = reverb:to_insert ()
print ("plug-in", insert:plugin (0):name (), insert:plugin (0):maker ())
-- Dry/Wet, the fifth parameter, fully wet: every sample between the impulses
-- is the reverb's.
assert (ARDOUR.LuaAPI.set_processor_param (reverb, 4, 1.0), "Dry/Wet not set")

local export = session:simple_export ()
export:set_preset ("6c1f0b0e-5d3a-4c7e-9f43-2b8e0c5d7a19") -- float-wav.preset
export:set_folder (folder)
export:set_name (exportName)
export:set_range (0, math.floor (seconds * rate))
assert (export:run_export (), "the export failed")
session:save_state ("", false, false, false, false, false)
close_session ()
print ("exported", exportName)
