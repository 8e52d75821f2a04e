#pragma once

// Work that must go on at the plug-in's idle whether or not the editor is open (for example
// the stepped rebuild of a wave store after a curve edit). The synth calls onIdle() from
// its idle routine, never from the audio thread.
class IdleClient {
public:
  virtual ~IdleClient() = default;
  virtual void onIdle() = 0;
};
