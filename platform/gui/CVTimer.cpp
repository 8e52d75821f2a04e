#include "platform/gui/CVTimer.h"

#include "platform/gui/CFrame.h"
#include "platform/os/Clock.h"

CVTimer::CVTimer(CView* target, uint32_t periodMs, bool repeat)
    : target(target), period(periodMs ? periodMs : 1), repeat(repeat) {}

CVTimer::~CVTimer() { stop(); }

bool CVTimer::start() {
  stop();
  CFrame* f = target ? target->getFrame() : nullptr;
  if (!f) return false;
  due = plat::timeMs() + period;
  frame = f;
  frame->addTimer(this);
  return true;
}

void CVTimer::stop() {
  if (frame) frame->removeTimer(this);
  frame = nullptr;
}

void CVTimer::poll(uint32_t now) {
  if (!frame || plat::msDiff(now, due) < 0) return;
  if (repeat) {
    // One message per poll even when several periods passed: idle rates vary by host.
    due += period;
    if (plat::msDiff(now, due) >= 0) due = now + period;
  } else {
    stop();
  }
  target->notify(target, kMsgTimer);
}

void CVTimer::fireNow() {
  CView* v = target;
  stop();
  // The view may delete this timer in its answer: nothing of it is touched afterwards.
  if (v) v->notify(v, kMsgTimer);
}
