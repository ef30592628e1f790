-- A session for a GUI test: one stereo track "Track" with one plug-in on it.
--   ardour7-lua ardour-gui-session.lua <folder> <name> <plug-in type> <id>
-- The type is a name of ARDOUR.PluginType (LV2, VST3, ...); the id is what
-- Ardour finds the plug-in by (an LV2 URI, a VST 3 class ID). Prints
-- "processor <display name>".
local folder, name, kind, id = arg[1], arg[2], arg[3], arg[4]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (create_session (folder, name, 48000), "no session")
local tracks = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, id, ARDOUR.PluginType[kind], "")
assert (not plugin:isnil (), "no " .. kind .. " plug-in " .. id)
assert (tracks:front ():add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not inserted")
print ("processor " .. plugin:display_name ())
assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
