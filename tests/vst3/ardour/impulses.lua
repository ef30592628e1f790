ardour {
	["type"]    = "dsp",
	name        = "Cindervault Test Impulses",
	category    = "Utility",
	license     = "MIT",
	author      = "Cindervault",
	description = [[Replaces its input by an impulse of 0.5 every second on every channel, silence between: the input of the VST 3 render test.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local period = 48000
local phase = 0

function dsp_init (rate)
	period = math.floor (rate)
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
	end
	local first = (period - phase) % period -- offset of the next impulse in this cycle
	for s = first, n_samples - 1, period do
		for c = 1, #outs do
			outs[c]:array ()[s + 1] = 0.5
		end
	end
	phase = (phase + n_samples) % period
end
