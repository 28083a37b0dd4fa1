ardour {
	["type"]    = "dsp",
	name        = "Dicewright Test Pads",
	category    = "Utility",
	license     = "MIT",
	author      = "Tovik Dicewright tests",
	description = [[Passes audio through and, while armed, plays two pads on its MIDI output:
C1 once a quarter of a second of signal has passed, F1 at three quarters of a second. Time is
counted in samples of non-silent input since arming, so the notes fall on the same samples of a
track's material in every run.]]
}

-- Loaded by ardour-test.sh (VST3TEST_PADS=1) from the test's private Lua script folder.

local rate = 48000
local heard = 0 -- non-silent input samples since the pads were armed
local sent = 0
local pads = { { at = 0.25, note = 36 }, { at = 0.75, note = 41 } }

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2, midi_out = 1 } }
end

function dsp_has_midi_output () return true end

function dsp_params ()
	return {
		{ ["type"] = "input", name = "Armed", min = 0, max = 1, default = 0, toggled = true },
		{ ["type"] = "output", name = "Pads played", min = 0, max = 16 },
	}
end

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	if ctrl[1] < 0.5 then
		heard = 0
		ctrl[2] = sent
		return
	end
	if ARDOUR.DSP.compute_peak (ins[1], n_samples, 0) <= 0 then
		return
	end
	local n = 1
	for _, pad in ipairs (pads) do
		local at = math.floor (pad.at * rate)
		if heard <= at and at < heard + n_samples then
			local t = at - heard + 1 -- 1 .. n_samples
			midiout[n] = { time = t, data = { 0x90, pad.note, 100 } }
			midiout[n + 1] = { time = math.min (t + 1, n_samples), data = { 0x80, pad.note, 0 } }
			n = n + 2
			sent = sent + 1
		end
	end
	heard = heard + n_samples
	ctrl[2] = sent
end
