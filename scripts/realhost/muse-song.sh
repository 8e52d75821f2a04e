#!/usr/bin/env bash
# Writes a MusE 4 song (.med) for scripts/real-host-muse:
#   muse-song.sh <out.med> <output> <plugin file name without .so> <plugin label> <rate> NOTE:TICK:TICKS...
# One synth track holding the Linux VST instrument (MusE finds it by file name and label in its
# plug-in cache), one MIDI track playing the notes (velocity 100, 384 ticks a quarter note at
# 120 BPM: 768 ticks a second) into it on MIDI port 1, and the synth's two channels routed into
# one audio output named <output>, whose two JACK ports (<MusE's client>:<output>-0 and -1) the
# check records.
# MusE follows the JACK transport: the check starts playback with jack_transport.
set -euo pipefail
out=$1 output=$2 class=$3 label=$4 rate=$5
shift 5
events=""
end=0
for n in "$@"; do
  IFS=: read -r key tick len <<<"$n"
  events+="        <event tick=\"$tick\" len=\"$len\" a=\"$key\" b=\"100\" />"$'\n'
  ((tick + len > end)) && end=$((tick + len))
done
cat >"$out" <<XML
<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <automation>0</automation>
    <cpos>0</cpos>
    <rpos>0</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>0</loop>
    <record>0</record>
    <solo>0</solo>
    <type>0</type>
    <recmode>0</recmode>
    <cycle>0</cycle>
    <click>0</click>
    <quantize>0</quantize>
    <len>$((end + 1536))</len>
    <follow>0</follow>
    <sampleRate>$rate</sampleRate>
    <AudioOutput>
      <name>$output</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <locked>0</locked>
      <prefader>0</prefader>
      <sendMetronome>0</sendMetronome>
      <automation>0</automation>
      </AudioOutput>
    <SynthI>
      <name>Synth</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <locked>0</locked>
      <prefader>0</prefader>
      <sendMetronome>0</sendMetronome>
      <automation>0</automation>
      <synthType>VST (synths)</synthType>
      <class>$class</class>
      <label>$label</label>
      <port>0</port>
      <nativeGuiVisible>0</nativeGuiVisible>
      </SynthI>
    <miditrack>
      <name>Notes</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>0</channels>
      <locked>0</locked>
      <selected>1</selected>
      <device>0</device>
      <channel>0</channel>
      <echo>0</echo>
      <transposition>0</transposition>
      <velocity>0</velocity>
      <delay>0</delay>
      <len>100</len>
      <compression>100</compression>
      <automation>1</automation>
      <part>
        <name>phrase</name>
        <poslen tick="0" len="$((end + 768))" />
        <selected>0</selected>
$events        </part>
      </miditrack>
    <Route channel="0" channels="2">
      <source name="Synth"/>
      <dest name="$output"/>
      </Route>
    <tempolist fix="500000">
      <tempo at="21474837">
        <tick>0</tick>
        <val>500000</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  </muse>
XML
