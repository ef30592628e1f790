-- The parameter values of a processor as a saved session restores them.
--   ardour7-lua ardour-gui-params.lua <folder> <name> <processor display name>
-- Prints "param <index> <value>" for each of its control inputs, then
-- "params complete" once the session is closed.
local folder, name, processor = arg[1], arg[2], arg[3]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (load_session (folder, name), "the session did not load")
local found = false
for route in Session:get_routes ():iter () do
    local i = 0
    while true do
        local p = route:nth_plugin (i)
        if p:isnil () then break end
        if p:display_name () == processor then
            found = true
            -- Counted as get_processor_param counts them: the control inputs.
            local plugin = p:to_insert ():plugin (0)
            local n = 0
            for j = 0, plugin:parameter_count () - 1 do
                if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
                    print (string.format ("param %d %.6f", n, ARDOUR.LuaAPI.get_processor_param (p, n)))
                    n = n + 1
                end
            end
        end
        i = i + 1
    end
end
assert (found, "no processor " .. processor)
close_session ()
print ("params complete")
