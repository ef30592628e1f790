-- Loads the session presets.lua saved and prints the five control values of
-- Cindervault as restored: "restored <v0> ... <v4>".
--   ardour7-lua reload.lua <session folder>
local folder = arg[1]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (load_session (folder, "presets"), "the session did not load")
for route in Session:get_routes ():iter () do
    local processor = route:nth_plugin (0)
    if not processor:isnil () and processor:display_name () == "Cindervault" then
        ARDOUR.LuaAPI.usleep (200000)
        local values = {}
        for i = 0, 4 do values[#values + 1] = string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (processor, i)) end
        print ("restored " .. table.concat (values, " "))
    end
end
close_session ()
