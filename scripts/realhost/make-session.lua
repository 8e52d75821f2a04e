-- Run by ardour7-lua (Ardour's headless Lua session tool) from scripts/real-host-check:
--   make-session.lua create <session-dir> <name> <plugin.so> <rate> <tempo> <seconds> NOTE:START:LENGTH... [auto:PARAM:TIME:VALUE...]
--   make-session.lua verify <session-dir> <name> <plugin.so> <rate> <tempo> <seconds> NOTE:START:LENGTH... [auto:PARAM:TIME:VALUE...]
-- create builds an Ardour session with one MIDI track whose instrument is the given Linux VST,
-- its outputs connected to the master bus, and a MIDI region holding the phrase (times in
-- seconds). Each auto: argument is a point of an automation line (in Play) of the plug-in's
-- parameter PARAM (its index, value 0..1, time in seconds). Ardour's Lua has no call that creates a MIDI region, so the region and its Standard
-- MIDI File are written into the saved session.
-- verify (a second run: loading a session after closing one in the same process crashes
-- luasession) lets Ardour load it, checks the instrument, the track's connections to the master
-- bus and the notes it reads back, and saves it again itself.
local mode, dir, name, pluginPath = arg[1], arg[2], arg[3], arg[4]
local rate, tempo, seconds = tonumber(arg[5]), tonumber(arg[6]), tonumber(arg[7])
local notes, automation, automated = {}, {}, {}
for i = 8, #arg do
  local p, t, v = arg[i]:match("^auto:(%d+):([%d.]+):([%d.]+)$")
  if p then
    p = tonumber(p)
    if not automation[p] then
      automation[p] = {}
      automated[#automated + 1] = p
    end
    table.insert(automation[p], { time = tonumber(t), value = tonumber(v) })
  else
    local n, s, l = arg[i]:match("^(%d+):([%d.]+):([%d.]+)$")
    assert(n, "bad note " .. arg[i])
    notes[#notes + 1] = { note = tonumber(n), start = tonumber(s), length = tonumber(l) }
  end
end
assert((mode == "create" or mode == "verify") and dir and name and pluginPath and rate and tempo and seconds
       and #notes > 0, "missing arguments")

-- Ardour may crash on its way out after a failure: the reason is written out first, and the
-- check reads it before it takes a crash for one of Ardour's own.
local function fail(why)
  print("make-session: " .. why)
  io.stdout:flush()
  os.exit(3)
end

-- The dummy backend needs no sound card; the export runs freewheeling anyway.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy audio backend") end
AudioEngine:set_device_name("Silence")
AudioEngine:set_sample_rate(rate)
AudioEngine:set_buffer_size(256)
if AudioEngine:start(false) ~= 0 then fail("the audio engine does not start") end

-- Each audio output of the track feeds the master bus input of the same number. Ardour connects
-- a new track itself only later, from a background thread: a session saved before that renders
-- silence, so the connections are made here and checked when the session is loaded again.
local function masterPorts(track)
  local outs, ins = track:output(), Session:master_out():input()
  local n = outs:n_ports():n_audio()
  if n == 0 or ins:n_ports():n_audio() < n then fail(string.format("the track has %d audio outputs, the master bus %d inputs", n, ins:n_ports():n_audio())) end
  local pairs = {}
  for i = 0, n - 1 do pairs[#pairs + 1] = { out = outs:audio(i), dest = ins:audio(i):name() } end
  return pairs
end

-- Ardour plays a parameter's automation line only in the Play state, which only the first
-- limit-n-automatables parameters (512 by default) can be given.
local function automationControl(insert, p)
  return insert:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, p), false)
end

local function verify()
  if not load_session(dir, name) then fail("Ardour cannot load the session") end
  local found = 0
  for r in Session:get_tracks():iter() do
    local mt = r:to_track():to_midi_track()
    if not mt:isnil() then
      -- A plug-in Ardour cannot find on loading becomes a silent stand-in, not an insert.
      local insert = mt:nth_plugin(0)
      if insert:isnil() or insert:to_insert():isnil() then fail("the instrument did not load with the session") end
      print("instrument " .. insert:display_name())
      for _, p in ipairs(automated) do
        local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(insert, p)
        local control = automationControl(insert, p)
        if not al or al:isnil() or control:isnil() then fail("no automation of parameter " .. p .. " after loading") end
        if cl:size() ~= #automation[p] or control:automation_state() ~= ARDOUR.AutoState.Play then
          fail(string.format("parameter %d (%s): %d automation points, %s, where %d were written to play", p,
                             pd.label, cl:size(), control:automation_state() == ARDOUR.AutoState.Play and "playing"
                             or "not playing", #automation[p]))
        end
        print(string.format("automation %d (%s): %d points, playing", p, pd.label, cl:size()))
      end
      for _, p in ipairs(masterPorts(mt)) do
        if not p.out:connected_to(p.dest) then fail("track output " .. p.out:name() .. " is not connected to " .. p.dest) end
        print("connection " .. p.out:name() .. " -> " .. p.dest)
      end
      for reg in mt:playlist():region_list():iter() do
        local model = reg:to_midiregion():midi_source(0):model()
        for note in ARDOUR.LuaAPI.note_list(model):iter() do
          found = found + 1
          print(string.format("note %d at beat %s, length %s", note:note(), note:time():str(), note:length():str()))
        end
      end
    end
  end
  if found ~= #notes then fail(string.format("Ardour reads %d notes, %d written", found, #notes)) end
  local range = Session:locations():session_range_location()
  if not range then fail("no session range") end
  print(string.format("session range %s .. %s", range:start():str(), range:_end():str()))
  Session:save_state("", false, false, false, false, false)
  close_session()
  print("session ready: " .. dir .. "/" .. name .. ".ardour")
end
if mode == "verify" then
  verify()
  return
end

if not create_session(dir, name, rate) then fail("cannot create the session") end
local instrument
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.path == pluginPath then instrument = p end
end
if not instrument then fail("Ardour did not find the plug-in " .. pluginPath .. " (scanned?)") end
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                      ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, instrument,
                                      nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 or tracks:front():nth_plugin(0):isnil() then fail("cannot add the instrument track") end
print("track 'Synth' with " .. tracks:front():nth_plugin(0):display_name())
-- The automation lines, played back in the export.
for _, p in ipairs(automated) do
  local insert = tracks:front():nth_plugin(0)
  local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(insert, p)
  local control = automationControl(insert, p)
  if not al or al:isnil() or control:isnil() then fail("parameter " .. p .. " cannot be automated") end
  cl:clear_list()
  for _, point in ipairs(automation[p]) do
    cl:add(Temporal.timepos_t(math.floor(point.time * rate + 0.5)), point.value, false, false)
  end
  control:set_automation_state(ARDOUR.AutoState.Play)
  if control:automation_state() ~= ARDOUR.AutoState.Play then
    fail(string.format("parameter %d (%s) cannot play automation (Ardour's limit-n-automatables)", p, pd.label))
  end
  print(string.format("automation %d (%s): %d points", p, pd.label, cl:size()))
end
for _, p in ipairs(masterPorts(tracks:front())) do
  if not p.out:connected_to(p.dest) and p.out:connect(p.dest) ~= 0 then
    fail("cannot connect " .. p.out:name() .. " to " .. p.dest)
  end
end
Session:save_state("", false, false, false, false, false)
close_session()

-- The Standard MIDI File (format 0, 1920 ticks per quarter note).
local ppqn = 1920
local function ticks(sec) return math.floor(sec * tempo / 60 * ppqn + 0.5) end
local events = {}
for _, n in ipairs(notes) do
  events[#events + 1] = { t = ticks(n.start), order = 1, bytes = string.char(0x90, n.note, 100) }
  events[#events + 1] = { t = ticks(n.start + n.length), order = 0, bytes = string.char(0x80, n.note, 64) }
end
table.sort(events, function(a, b) return a.t < b.t or (a.t == b.t and a.order < b.order) end)
local function vlq(v)
  local out = string.char(v & 0x7F)
  v = v >> 7
  while v > 0 do
    out = string.char((v & 0x7F) | 0x80) .. out
    v = v >> 7
  end
  return out
end
local track, last = {}, 0
for _, e in ipairs(events) do
  track[#track + 1] = vlq(e.t - last) .. e.bytes
  last = e.t
end
track[#track + 1] = vlq(0) .. string.char(0xFF, 0x2F, 0x00)
local body = table.concat(track)
local smf = "MThd" .. string.pack(">I4I2I2I2", 6, 0, 1, ppqn) .. "MTrk" .. string.pack(">I4", #body) .. body
-- Ardour keeps a session's sources under interchange/<name of the session folder>/.
local midiDir = dir .. "/interchange/" .. dir:gsub("/+$", ""):match("[^/]+$") .. "/midifiles"
os.execute("mkdir -p '" .. midiDir .. "'")
local f = assert(io.open(midiDir .. "/phrase.mid", "wb"))
f:write(smf)
f:close()

-- Source, region (whole-file and in the track's playlist) and session range, by hand.
local sessionFile = dir .. "/" .. name .. ".ardour"
f = assert(io.open(sessionFile, "rb"))
local xml = f:read("a")
f:close()
-- A length is a distance and the position it is measured from.
local length = "b" .. ticks(seconds) .. "@b0"
local function region(id, wholeFile)
  return '<Region name="phrase" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="' ..
         wholeFile .. '" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0"' ..
         ' position-locked="0" valid-transients="0" start="b0" length="' .. length .. '" position="b0"' ..
         ' sync-position="b0" ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1"' ..
         ' layering-index="0" tags="" reg-group="0" contents="1" id="' .. id .. '" type="midi"' ..
         ' first-edit="nothing" source-0="9000001" master-source-0="9000001"/>'
end
local superclock = tonumber(xml:match('superclocks%-per%-second="(%d+)"') or "282240000")
local function replaceOnce(pattern, replacement)
  local n
  xml, n = xml:gsub(pattern, function(...) return replacement(...) end, 1)
  if n ~= 1 then fail("unexpected session file: no match for " .. pattern) end
end
replaceOnce("<Sources/>", function()
  return '<Sources><Source name="phrase.mid" type="midi" flags="" id="9000001" origin=""/></Sources>'
end)
replaceOnce("<Regions/>", function() return "<Regions>" .. region(9000002, 1) .. "</Regions>" end)
replaceOnce("<Locations/>", function()
  return '<Locations><Location id="9000004" name="session" start="a0" end="a' ..
         string.format("%d", math.floor(seconds * superclock)) ..
         '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>'
end)
replaceOnce('(<Playlist [^>]-type="midi"[^>]-)/>', function(head)
  return head .. ">" .. region(9000003, 0) .. "</Playlist>"
end)
f = assert(io.open(sessionFile, "wb"))
f:write(xml)
f:close()
