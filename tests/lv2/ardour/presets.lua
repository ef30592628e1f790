-- Ardour's use of the bundle's factory presets, headless. "apply" makes a
-- session with Cindervault on a stereo track, lists the presets Ardour finds
-- for it, loads each by its label and prints the control values Ardour then
-- holds, and saves the session with the last one loaded; "reload" loads that
-- session and prints the values and the preset Ardour restored.
--   ardour7-lua presets.lua apply|reload SESSION_DIRECTORY SESSION_NAME
-- Prints "listed LABEL", "applied LABEL|V1 V2 V3 V4 V5" and
-- "restored LABEL|V1 V2 V3 V4 V5" lines.
local mode, dir, name = arg[1], arg[2], arg[3]
assert((mode == "apply" or mode == "reload") and dir and name,
       "usage: presets.lua apply|reload SESSION_DIRECTORY SESSION_NAME")
local uri = "urn:brackenfold:cindervault"

local function values(processor)
    local texts = {}
    for i = 0, 4 do texts[#texts + 1] = string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(processor, i)) end
    return table.concat(texts, " ")
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy audio backend")
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")

if mode == "apply" then
    assert(create_session(dir, name, 48000), "cannot create the session")
    local tracks = Session:new_audio_track(2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
    assert(not processor:isnil(), "Ardour does not find " .. uri)
    assert(tracks:front():add_processor_by_index(processor, 0, nil, true) == 0, "cannot add the plug-in")
    local plugin = processor:to_insert():plugin(0)
    local last
    for record in plugin:get_info():get_presets(false):iter() do
        assert(not record.user and record.valid, record.label .. " is listed as a user or invalid preset")
        print("listed " .. record.label)
        local found = plugin:preset_by_label(record.label)
        assert(found and found.uri == record.uri, "preset_by_label does not find " .. record.label)
        assert(plugin:load_preset(found), "Ardour cannot load " .. record.label)
        print("applied " .. record.label .. "|" .. values(processor))
        last = record.label
    end
    assert(last, "Ardour lists no preset")
    assert(plugin:last_preset().label == last, "Ardour's last preset is not " .. last)
    assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
else
    assert(load_session(dir, name), "cannot load the session")
    for route in Session:get_routes():iter() do
        local processor = route:nth_plugin(0)
        if not processor:isnil() and not processor:to_plugininsert():isnil() then
            local plugin = processor:to_plugininsert():plugin(0)
            if plugin:unique_id() == uri then
                print("restored " .. plugin:last_preset().label .. "|" .. values(processor))
            end
        end
    end
end
close_session()
