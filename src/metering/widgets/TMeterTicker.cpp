#include "TMeterTicker.h"

#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "Qzm_ProgressBarBox.h"
#include "TRuntime.h"

namespace {
// At most this many pixels are repainted beyond the strips to repaint two
// strips as one rectangle (a bar of 11 x 310 has 3410).
constexpr int64_t kJoinPixels = 4096;
}  // namespace

std::shared_ptr<TMeterTicker> TMeterTicker::Shared() {
  static std::weak_ptr<TMeterTicker> shared;
  TRuntime& rt = TRuntime::Current();
  std::shared_ptr<TMeterTicker> t = shared.lock();
  // A ticker lives as long as a bar holds it; bars made under another runtime
  // (a test's virtual clock) keep their own.
  if (!t || &t->Runtime() != &rt) {
    t = std::make_shared<TMeterTicker>(rt);
    shared = t;
  }
  return t;
}

TMeterTicker::TMeterTicker(TRuntime& rt) : FRt(rt), FTimer(rt.CreateTimer()) {
  FTimer->SetInterval(kIntervalMs);
  FTimer->OnTimer = [this] { TimerFired(); };
}

TMeterTicker::~TMeterTicker() = default;

void TMeterTicker::UpdateTimer() {
  if (FInTicks) return;  // RunTicks' caller settles the timer
  const bool on = !FBars.empty() || FramePending();
  if (on == FTimer->Enabled()) return;
  if (on) {
    FTicks = 0;
    FLastTick = FRt.TickCount();
    FWake = std::numeric_limits<int64_t>::max();  // the caller sets the wake-up
  }
  FTimer->SetEnabled(on);
}

int64_t TMeterTicker::FrameAtOrAfter(int64_t tick) const {
  return (tick + kFrameTicks - 1) / kFrameTicks * kFrameTicks;
}

int64_t TMeterTicker::NextWake() const {
  int64_t wake = std::numeric_limits<int64_t>::max();
  for (const Qzm_ProgressBarBox* b : FBars) {
    bool shown = false;
    const int64_t tick = FTicks + b->TicksToChange(shown);
    wake = std::min(wake, shown ? FrameAtOrAfter(tick) : tick);
  }
  if (FramePending()) wake = std::min(wake, FrameAtOrAfter(FTicks + 1));
  return wake == std::numeric_limits<int64_t>::max() ? FTicks + 1 : wake;
}

void TMeterTicker::WakeAt(int64_t tick, bool always) {
  if (!FTimer->Enabled()) return;
  if (!always && tick == FWake) return;
  FWake = tick;
  const int64_t left = FLastTick + (tick - FTicks) * kIntervalMs - FRt.TickCount();
  const int ms = static_cast<int>(std::clamp<int64_t>(left, 1, std::numeric_limits<int>::max()));
  // Right after firing, a repeating timer with that interval is already set.
  if (always && ms == FTimer->Interval()) return;
  FTimer->SetInterval(ms);
}

void TMeterTicker::RunTicks(int64_t n) {
  if (n <= 0) return;
  FInTicks = true;
  for (int64_t i = 0; i < n; ++i) {
    if (FBars.empty() && !FramePending()) {
      // Nothing left to step: the rest of the ticks pass at once.
      FTicks += n - i;
      FLastTick += (n - i) * kIntervalMs;
      break;
    }
    ++FTicks;
    FLastTick += kIntervalMs;
    // A tick may stop its own bar (its peak has fallen), which takes it out
    // of the list: the next bar then stands where it stood.
    for (size_t i = 0; i < FBars.size();) {
      Qzm_ProgressBarBox* b = FBars[i];
      b->TimerTick();
      if (i < FBars.size() && FBars[i] == b) ++i;
    }
    if (FTicks % kFrameTicks == 0 && FramePending()) ShowFrame();
  }
  FInTicks = false;
}

void TMeterTicker::ShowFrame() {
  const auto changes = std::move(FChanges);
  FChanges.clear();
  for (const auto& c : changes) c.second();
  const std::vector<TDirty> dirty = std::move(FDirty);
  FDirty.clear();
  for (const TDirty& d : dirty) {
    // One update of the region: each update of a widget merges into its
    // dirty region at a cost of its own.
    QRegion r;
    for (const QRect& q : d.rects) r += q;
    // From the timer the frame is painted at once: an update would post a
    // request and wake the event loop a second time for every frame. Ticks
    // caught up elsewhere (a paint asking for a bar's state) only mark it.
    if (FFromTimer)
      d.widget->repaint(r);
    else
      d.widget->update(r);
  }
}

void TMeterTicker::CatchUp() {
  if (FInTicks || !FTimer->Enabled()) return;
  const int64_t due = (FRt.TickCount() - FLastTick) / kIntervalMs;
  if (due <= 0) return;
  RunTicks(due);
  UpdateTimer();
  WakeAt(NextWake(), false);
}

void TMeterTicker::TimerFired() {
  // Up to the tick it was set for, even if it fires a little early.
  const int64_t due = std::max((FRt.TickCount() - FLastTick) / kIntervalMs, FWake - FTicks);
  FFromTimer = true;
  RunTicks(due);
  FFromTimer = false;
  UpdateTimer();
  WakeAt(NextWake(), true);
}

void TMeterTicker::SetRunning(Qzm_ProgressBarBox* bar, bool on) {
  // The ticks slept through so far belong to the bar's old state.
  CatchUp();
  auto it = std::find(FBars.begin(), FBars.end(), bar);
  if (on != (it != FBars.end())) {
    if (on)
      FBars.push_back(bar);
    else
      FBars.erase(it);
  }
  if (FInTicks) return;
  const bool wasOn = FTimer->Enabled();
  UpdateTimer();
  WakeAt(NextWake(), !wasOn);
}

bool TMeterTicker::Running(const Qzm_ProgressBarBox* bar) const {
  return std::find(FBars.begin(), FBars.end(), bar) != FBars.end();
}

void TMeterTicker::Invalidate(QWidget* w, const QRect& rect) {
  auto it =
      std::find_if(FDirty.begin(), FDirty.end(), [w](const TDirty& d) { return d.widget == w; });
  if (it == FDirty.end()) {
    FDirty.push_back({w, {rect}});
  } else {
    // Joined: strips of one bar that touch (a marker's steps, a level's span
    // over the marker), which make a rectangle; and strips of bars side by
    // side (never across a gap, where another widget may lie) while their
    // bounding rect adds little to them: each rectangle of a repaint costs
    // far more to merge, clip, paint and send than a few thousand pixels.
    // What a join adds is repainted as it is.
    bool joined = false;
    const int64_t area = int64_t(rect.width()) * rect.height();
    for (QRect& r : it->rects) {
      if (r.left() > rect.right() + 1 || rect.left() > r.right() + 1) continue;
      const QRect both = r | rect;
      const bool oneBar = r.left() == rect.left() && r.right() == rect.right();
      const int64_t added =
          int64_t(both.width()) * both.height() - area - int64_t(r.width()) * r.height();
      if (oneBar ? r.top() <= rect.bottom() + 1 && rect.top() <= r.bottom() + 1
                 : added <= kJoinPixels) {
        r = both;
        joined = true;
        break;
      }
    }
    if (!joined) it->rects.push_back(rect);
  }
  NeedFrame();
}

void TMeterTicker::NeedFrame() {
  if (FInTicks) return;
  const bool wasOn = FTimer->Enabled();
  UpdateTimer();
  WakeAt(NextWake(), !wasOn);
}

void TMeterTicker::AtNextFrame(QObject* owner, std::function<void()> change) {
  if (!Active()) {
    change();
    return;
  }
  auto it = std::find_if(FChanges.begin(), FChanges.end(),
                         [owner](const auto& c) { return c.first == owner; });
  if (it == FChanges.end())
    FChanges.emplace_back(owner, std::move(change));
  else
    it->second = std::move(change);
  NeedFrame();
}

void TMeterTicker::Repaint(QWidget* w, const QRect& rect) {
  if (Active())
    Invalidate(w, rect);
  else
    w->update(rect);
}

void TMeterTicker::Forget(QWidget* w) {
  std::erase_if(FBars, [w](const Qzm_ProgressBarBox* b) { return b == w; });
  std::erase_if(FDirty, [w](const TDirty& d) { return d.widget == w; });
  std::erase_if(FChanges, [w](const auto& c) { return c.first == w; });
  UpdateTimer();
}

bool TMeterTicker::Active() const {
  return FTimer->Enabled();
}
