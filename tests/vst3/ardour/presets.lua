-- Cindervault's factory programs as Ardour offers them: each name of the
-- expected list looked up among the plug-in's presets, as Ardour's preset
-- menu holds them; one applied as a user does, through Ardour's preset call,
-- while the engine runs; the values its generic controls then show; and the
-- session saved with them.
--   ardour7-lua presets.lua <session folder> <expected list> <preset label>
-- Prints "preset <label> <uri>" for each factory preset found, then
-- "applied <v0> ... <v4>" with the five control values after the preset was
-- applied.
local folder, list, label = arg[1], arg[2], arg[3]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (create_session (folder, "presets", 48000), "no session")

local tracks = Session:new_audio_track (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
local reverb = ARDOUR.LuaAPI.new_plugin (Session, "970169CF698A4FA482E898817D4F9C53", ARDOUR.PluginType.VST3, "")
assert (not reverb:isnil (), "Cindervault (VST 3) was not found")
assert (track:add_processor_by_index (reverb, 0, nil, true) == 0, "Cindervault not inserted")
local plugin = reverb:to_insert ():plugin (0)

for line in io.lines (list) do
    local name = line:match ("^([^\t]+)")
    local found = plugin:preset_by_label (name)
    if found and not found.user then print ("preset " .. found.label .. " " .. found.uri) end
end
local record = plugin:preset_by_label (label)
assert (record, "no preset " .. label)
assert (plugin:load_preset (record), "the preset was not applied")
-- The processor takes the program in its next blocks and reports the values
-- back; the dummy backend runs them in real time.
ARDOUR.LuaAPI.usleep (500000)
local values = {}
for i = 0, 4 do values[#values + 1] = string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (reverb, i)) end
print ("applied " .. table.concat (values, " "))
assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
