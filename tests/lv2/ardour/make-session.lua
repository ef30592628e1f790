-- Makes an Ardour session in which Cindervault, found by its LV2 URI, sits on
-- a stereo track, and records about a second of the dummy audio backend's
-- sine wave into that track, which also sets the session range.
--   ardour7-lua make-session.lua SESSION_DIRECTORY SESSION_NAME
-- Prints "range <frames>", the length of the session range in samples.
local dir, name = arg[1], arg[2]
assert(dir and name, "usage: make-session.lua SESSION_DIRECTORY SESSION_NAME")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy audio backend")
backend:set_device_name("Sine Wave")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")
assert(create_session(dir, name, 48000), "cannot create the session")

local tracks = Session:new_audio_track(2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
assert(track and not track:isnil(), "no track")

-- What the plug-in browser lists: the maker from the description's maintainer
-- (Ardour shows "Unknown" without one) and the category from its class.
local listed = 0
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.unique_id == "urn:brackenfold:cindervault" then
        assert(info.creator == "brackenfold", "Ardour lists the maker as " .. info.creator)
        assert(info.category == "Reverb Plugin", "Ardour lists the category as " .. info.category)
        listed = listed + 1
    end
end
assert(listed == 1, "Ardour lists Cindervault " .. listed .. " times")

local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:brackenfold:cindervault", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "Ardour does not find urn:brackenfold:cindervault")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plug-in to the track")
assert(plugin:display_name() == "Cindervault", "the plug-in is called " .. plugin:display_name())
-- Control inputs in port order: Regen, Position, DownRez, Distance, Dry/Wet.
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 0, 0.8), "cannot set Regen")
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 4, 0.9), "cannot set Dry/Wet")

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
Session:disable_record(false, false)

local range = Session:locations():session_range_location()
assert(range, "nothing was recorded")
assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
print("range " .. (range:_end():samples() - range:start():samples()))
close_session()
