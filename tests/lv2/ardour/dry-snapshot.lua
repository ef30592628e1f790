-- Loads the session, checks that Cindervault was restored on the track, and
-- saves a snapshot "dry" with the plug-in switched off: an export of it is
-- the recording without the reverb.
--   ardour7-lua dry-snapshot.lua SESSION_DIRECTORY SESSION_NAME
local dir, name = arg[1], arg[2]
assert(dir and name, "usage: dry-snapshot.lua SESSION_DIRECTORY SESSION_NAME")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")
assert(load_session(dir, name), "cannot load the session")

local found = 0
for route in Session:get_routes():iter() do
    local i = 0
    while true do
        local processor = route:nth_plugin(i)
        if processor:isnil() then break end
        local insert = processor:to_plugininsert()
        if not insert:isnil() and insert:plugin(0):unique_id() == "urn:brackenfold:cindervault" then
            assert(processor:active(), "the restored plug-in is not active")
            assert(math.abs(ARDOUR.LuaAPI.get_processor_param(processor, 4) - 0.9) < 1e-6,
                   "Dry/Wet was not restored")
            processor:deactivate()
            found = found + 1
        end
        i = i + 1
    end
end
assert(found == 1, "expected one Cindervault in the session, found " .. found)
assert(Session:save_state("dry", false, false, false, false, false) == 0, "cannot save the snapshot")
close_session()
