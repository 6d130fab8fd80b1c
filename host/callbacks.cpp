// The host functions a plug-in reaches: PF_InData callbacks, the suites
// behind the basic suite, and the smart-render callbacks.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/host_impl.h"
#include "host/internal.h"

namespace simhost {
namespace cb {

namespace {

// Each handle block sits between two runs of kGuard guard bytes, one before and one after.
// HandleGuardsIntact checks both runs when a handle is disposed or resized, so a plug-in write
// into either run is counted in bad_handle_ops.
constexpr size_t kGuard = 32;
constexpr unsigned char kGuardByte = 0x5A;
// AllocRec fills every new block with this value instead of zero, so a plug-in that reads bytes it
// never wrote sees non-zero data. After a resize from 8 to 12 bytes, the first 8 bytes are copied
// and the last 4 keep this fill.
constexpr unsigned char kFreshByte = 0xCD;  // new or grown handle bytes: not cleared

// Gives the current host's impl, or null when no host is current. Callbacks that receive no
// effect_ref rely on this, and each one returns its error or empty result when it gets null.
Host::Impl* Cur() {
  Host* h = Host::Current();
  return h != nullptr ? h->impl() : nullptr;
}

// Treats the effect_ref a plug-in passes back as a CallFrame pointer without any lookup. A null
// ref stays null.
CallFrame* FrameOf(PF_ProgPtr ref) { return reinterpret_cast<CallFrame*>(ref); }

// The host serving a call that carries effect_ref.
Host::Impl* ImplOf(PF_ProgPtr ref) {
  // Prefers the host recorded in the frame and falls back to the current host when the frame or
  // its host pointer is null.
  CallFrame* f = FrameOf(ref);
  if (f != nullptr && f->host != nullptr) return f->host->impl();
  return Cur();
}

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------
HandleRec* AllocRec(size_t size) {
  // Capping size at a quarter of SIZE_MAX keeps size + 2 * kGuard from wrapping in the malloc
  // below. An enormous request therefore yields null rather than a small block.
  if (size > (SIZE_MAX >> 2)) return nullptr;
  // Layout is [kGuard guard bytes][size block bytes][kGuard guard bytes]. For size 10 that is 74
  // bytes, with block at raw + 32 and the trailing guard starting at raw + 42.
  auto* raw = static_cast<unsigned char*>(std::malloc(size + 2 * kGuard));
  if (raw == nullptr) return nullptr;
  std::memset(raw, kGuardByte, kGuard);
  std::memset(raw + kGuard, kFreshByte, size);
  std::memset(raw + kGuard + size, kGuardByte, kGuard);
  // The record comes from new and its bytes from malloc; FreeHandle releases each with its
  // matching call.
  auto* rec = new HandleRec;
  rec->raw = raw;
  rec->block = raw + kGuard;
  rec->size = size;
  return rec;
}

// Looks a handle up; an unknown one is recorded as a bad handle operation.
HandleRec* FindHandle(Host::Impl* impl, PF_Handle h) {
  // FindHandle takes impl->mu itself, so a caller must not already hold it. Its callers lock the
  // mutex again only after it returns.
  std::lock_guard<std::mutex> lock(impl->mu);
  auto it = impl->handles.find(h);
  if (it == impl->handles.end()) {
    ++impl->bad_handle_ops;
    return nullptr;
  }
  return it->second;
}

// The PF_Handle handed out is the address of rec->block, so dereferencing it gives the block
// pointer. The handles map is keyed by that same address.
PF_Handle NewHandle(A_u_longlong size) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return nullptr;
  PF_Err err;
  // When Hit reports a failure for this callback, no block is allocated and the plug-in gets null,
  // as it would from a failed allocation.
  if (impl->Hit(Callback::kNewHandle, &err)) return nullptr;
  HandleRec* rec = AllocRec(size_t(size));
  if (rec == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(impl->mu);
  // The map entry is added under the lock, so NewHandle calls from several render threads do not
  // race on the map.
  impl->handles[&rec->block] = rec;
  return &rec->block;
}

void* LockHandle(PF_Handle h) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return nullptr;
  PF_Err err;
  if (impl->Hit(Callback::kLockHandle, &err)) return nullptr;
  HandleRec* rec = FindHandle(impl, h);
  if (rec == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(impl->mu);
  // locks counts nested locks. UnlockHandle stops at zero, so an extra unlock is absorbed rather
  // than counted.
  ++rec->locks;
  return rec->block;
}

void UnlockHandle(PF_Handle h) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return;
  PF_Err err;
  // Hit's result has no way to reach the caller of a void function, so the unlock still goes ahead
  // after a reported failure.
  impl->Hit(Callback::kUnlockHandle, &err);
  HandleRec* rec = FindHandle(impl, h);
  if (rec == nullptr) return;
  std::lock_guard<std::mutex> lock(impl->mu);
  if (rec->locks > 0) --rec->locks;
}

void DisposeHandle(PF_Handle h) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return;
  PF_Err err;
  // As with UnlockHandle, the dispose still goes ahead whatever Hit reports.
  impl->Hit(Callback::kDisposeHandle, &err);
  HandleRec* rec = nullptr;
  {
    // Find and erase happen under one lock. Two disposes of the same handle therefore cannot both
    // free it: the second finds nothing and counts as a bad operation.
    std::lock_guard<std::mutex> lock(impl->mu);
    auto it = impl->handles.find(h);
    if (it == impl->handles.end()) {
      ++impl->bad_handle_ops;
      return;
    }
    rec = it->second;
    impl->handles.erase(it);
    // Guards are checked before the block is freed, so an overrun into a guard run is recorded
    // even when the handle is otherwise used correctly.
    if (!HandleGuardsIntact(rec)) ++impl->bad_handle_ops;
  }
  // Freed outside the lock; the record is already out of the map, so no lookup can reach it.
  FreeHandle(rec);
}

A_u_longlong GetHandleSize(PF_Handle h) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return 0;
  PF_Err err;
  // A reported failure, an unknown handle and a real zero-size handle all give 0.
  if (impl->Hit(Callback::kGetHandleSize, &err)) return 0;
  HandleRec* rec = FindHandle(impl, h);
  return rec != nullptr ? A_u_longlong(rec->size) : 0;
}

PF_Err ResizeHandle(A_u_longlong new_size, PF_Handle* handle) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kResizeHandle, &err)) return err;
  if (handle == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  HandleRec* rec = FindHandle(impl, *handle);
  if (rec == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // A new block is always allocated and min(old, new) bytes are copied into it. Growing from 40 to
  // 100 copies 40 bytes and leaves 60 fresh bytes; shrinking from 100 to 40 copies 40.
  HandleRec* fresh = AllocRec(size_t(new_size));
  if (fresh == nullptr) return PF_Err_OUT_OF_MEMORY;
  std::memcpy(fresh->block, rec->block, std::min(rec->size, fresh->size));
  std::lock_guard<std::mutex> lock(impl->mu);
  // The old block's guards are checked while it still exists, just before it is freed.
  if (!HandleGuardsIntact(rec)) ++impl->bad_handle_ops;
  // resize_moves decides whether the handle itself changes. If it does, the old entry is erased
  // and freed, and *handle gets the new record's address, so the old handle value becomes unknown.
  // If not, the handle keeps its address and only its block moves. In either case a pointer
  // returned by an earlier LockHandle no longer points at the live block.
  if (impl->resize_moves()) {
    impl->handles.erase(*handle);
    // The lock count travels with the block, so locks taken before the resize are still counted.
    fresh->locks = rec->locks;
    FreeHandle(rec);
    impl->handles[&fresh->block] = fresh;
    *handle = &fresh->block;
  } else {
    // Same handle, new block.
    std::free(rec->raw);
    // rec takes over fresh's memory. Only fresh's shell is then deleted, not its raw bytes, since
    // rec now owns them.
    rec->raw = fresh->raw;
    rec->block = fresh->block;
    rec->size = fresh->size;
    delete fresh;
  }
  return PF_Err_NONE;
}

// ---------------------------------------------------------------------------
// ANSI
// ---------------------------------------------------------------------------
A_char* Strcpy(A_char* dst, const A_char* src) {
  // Null arguments return null before Hit is consulted.
  Host::Impl* impl = Cur();
  if (impl == nullptr || dst == nullptr || src == nullptr) return nullptr;
  PF_Err err;
  if (impl->Hit(Callback::kStrcpy, &err)) return nullptr;
  // There is no length bound: strcpy writes all of src plus its terminator into dst.
  std::strcpy(dst, src);
  std::lock_guard<std::mutex> lock(impl->mu);
  // Each destination written is recorded in impl->ansi.
  impl->ansi.emplace_back(dst);
  return dst;
}

// Writes at most a message buffer's worth (PF_MAX_EFFECT_MSG_LEN + 1 bytes).
A_long Sprintf(A_char* dst, const A_char* fmt, ...) {
  Host::Impl* impl = Cur();
  if (impl == nullptr || dst == nullptr || fmt == nullptr) return -1;
  PF_Err err;
  if (impl->Hit(Callback::kSprintf, &err)) return -1;
  va_list ap;
  va_start(ap, fmt);
  // Output is cut to PF_MAX_EFFECT_MSG_LEN characters plus a terminator. vsnprintf still returns
  // the length the full text would have had, so the returned count can exceed what was written.
  const int n = std::vsnprintf(dst, PF_MAX_EFFECT_MSG_LEN + 1, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->ansi.emplace_back(dst);
  return n;
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------
std::string SafeText(const char* s, size_t max) {
  // Reads at most max bytes and stops at the first NUL. Text filling a fixed array with no
  // terminator yields exactly max characters, and nothing past the array is read.
  if (s == nullptr) return std::string();
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return std::string(s, n);
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  Host::Impl* impl = ImplOf(effect_ref);
  CallFrame* f = FrameOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kAddParam, &err)) return err;
  if (f == nullptr || f->plugin == nullptr || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  AddedParam a;
  a.index_passed = index;
  // The whole definition struct is copied. The popup and checkbox names behind pointers are copied
  // as text now, so the record does not depend on plug-in memory after the call.
  a.def = *def;
  a.name = SafeText(def->name, sizeof(def->name));
  if (def->param_type == PF_Param_POPUP) a.choices = SafeText(def->u.pd.u.namesptr, 4096);
  if (def->param_type == PF_Param_CHECKBOX) a.choices = SafeText(def->u.bd.u.nameptr, 4096);
  // The plug-in's own mutex, not impl->mu, guards its list of added parameters.
  std::lock_guard<std::mutex> lock(f->plugin->mu);
  f->plugin->added.push_back(a);
  return PF_Err_NONE;
}

// A 16.16 percentage of `size` pixels, as 16.16 pixels (saturated).
PF_Fixed PercentOfLayer(PF_Fixed percent, A_long size) {
  // The 64-bit product cannot overflow before the clamp. Example: 50% is 3276800 in 16.16; times a
  // 640-pixel width gives 2097152000, and dividing by 100 gives 20971520, which is 320 pixels in
  // 16.16.
  const std::int64_t v = std::int64_t(percent) * std::int64_t(size) / 100;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return PF_Fixed(v);
}

void FillLayer(PF_ParamDef* d, World* w) {
  // The whole layer definition is replaced by the world's. The default choice is saved and
  // restored so it survives the overwrite. A null world leaves a zeroed definition carrying only
  // that default.
  const A_long dflt = d->u.ld.dephault;
  d->u.ld = w != nullptr ? *w->def() : PF_LayerDef{};
  d->u.ld.dephault = dflt;
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  Host::Impl* impl = ImplOf(effect_ref);
  CallFrame* f = FrameOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  // The outcome of Hit is decided first, but its error is returned only after the call has been
  // logged in checkout_params.
  const bool fail = impl->Hit(Callback::kCheckoutParam, &err);
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->checkout_params.push_back(CheckoutParamCall{index, what_time, time_step, time_scale});
    // The host expects every definition it was asked for back, even when the
    // checkout failed.
    if (param != nullptr) impl->checked_out.insert(param);
  }
  if (fail) return err;
  if (f == nullptr || param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // A negative or past-the-end index returns INVALID_INDEX and leaves *param untouched.
  if (index < 0 || index >= f->params.size()) return PF_Err_INVALID_INDEX;
  *param = f->params[index];
  // preset tells whether the case gave this parameter a value. Only unset layer and point
  // parameters get values derived from their defaults.
  const bool preset = f->params.is_set(index);
  if (param->param_type == PF_Param_LAYER) {
    // Index 0 is the effect's own input layer, layer0; other layer parameters come from the case's
    // worlds.
    World* w = index == 0 ? f->layer0 : f->params.layer(index);
    // A layer parameter left at its default "the effect's own layer" shows
    // the layer the effect is applied to.
    if (index != 0 && !preset && param->u.ld.dephault == PF_LayerDefault_MYSELF) w = f->layer0;
    FillLayer(param, w);
  } else if (param->param_type == PF_Param_POINT && !preset && f->layer0 != nullptr) {
    // Point defaults are percentages of the effect's layer; the host hands
    // the point out in that layer's pixels.
    param->u.td.x_value = PercentOfLayer(param->u.td.x_dephault, f->layer0->width());
    param->u.td.y_value = PercentOfLayer(param->u.td.y_dephault, f->layer0->height());
  }
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  Host::Impl* impl = ImplOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  // A checked-out definition leaves checked_out even when Hit reports a failure. A pointer never
  // checked out, or checked in twice, adds to bad_checkins, and the call returns Hit's error if
  // there was one, otherwise BAD_CALLBACK_PARAM.
  const bool fail = impl->Hit(Callback::kCheckinParam, &err);
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    auto it = impl->checked_out.find(param);
    if (it == impl->checked_out.end()) {
      ++impl->bad_checkins;
      return fail ? err : PF_Err_BAD_CALLBACK_PARAM;
    }
    impl->checked_out.erase(it);
  }
  return fail ? err : PF_Err_NONE;
}

// ---------------------------------------------------------------------------
// Pixel formats, world suite, AEGP utility
// ---------------------------------------------------------------------------
PF_Err AddSupportedPixelFormat(PF_ProgPtr effect_ref, PrPixelFormat fmt) {
  // Formats are appended in call order, and repeats are kept.
  Host::Impl* impl = ImplOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kAddSupportedPixelFormat, &err)) return err;
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->declared.push_back(fmt);
  return PF_Err_NONE;
}

PF_Err ClearSupportedPixelFormats(PF_ProgPtr effect_ref) {
  Host::Impl* impl = ImplOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  // cleared counts every successful clear, separately from the list it empties.
  if (impl->Hit(Callback::kClearSupportedPixelFormats, &err)) return err;
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->declared.clear();
  ++impl->cleared;
  return PF_Err_NONE;
}

PF_Err PrGetPixelFormat(PF_EffectWorld* world, PrPixelFormat* fmt) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kPrGetPixelFormat, &err)) return err;
  // FindWorld must recognise the world pointer the plug-in passes; an unrecognised pointer or a
  // null fmt returns BAD_CALLBACK_PARAM.
  const World* w = internal::FindWorld(world);
  if (w == nullptr || fmt == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *fmt = w->reported_formats().pr;
  return PF_Err_NONE;
}

PF_Err WorldGetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* fmt) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  const bool fail = impl->Hit(Callback::kWorldGetPixelFormat, &err);
  const World* w = internal::FindWorld(world);
  // On a reported failure, world_fault_writes decides whether *fmt is still filled before err is
  // returned. A failing call thus either leaves the output untouched or fills it.
  if (fail) {
    if (impl->world_fault_writes() && w != nullptr && fmt != nullptr)
      *fmt = w->reported_formats().ae;
    return err;
  }
  if (w == nullptr || fmt == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *fmt = w->reported_formats().ae;
  return PF_Err_NONE;
}

PF_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* id) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kRegisterWithAEGP, &err)) return err;
  if (id == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->aegp.push_back(SafeText(name, 4096));
  *id = impl->plugin_id();
  return PF_Err_NONE;
}

// ---------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------
bool Inside(const PF_EffectWorld* w, long long x, long long y) {
  // A world with null data counts as having no pixels at all, so it is never read or written.
  return w->data != nullptr && x >= 0 && y >= 0 && x < w->width && y < w->height;
}

template <class P>
P* PixelOf(const PF_EffectWorld* w, long long x, long long y) {
  // The address is data + y * rowbytes + x * sizeof(P), computed in 64 bits. With 4-byte pixels
  // and rowbytes 2560, pixel (3, 2) is at data + 5132. A negative rowbytes steps backwards from
  // data for each row.
  return reinterpret_cast<P*>(static_cast<char*>(w->data) + y * (long long)w->rowbytes +
                              x * (long long)sizeof(P));
}

template <class P>
using PixFn = PF_Err (*)(void*, A_long, A_long, P*, P*);

template <class P>
PF_Err IterateOrigin(Callback which, A_long base, A_long final_, PF_EffectWorld* src,
                     const PF_LRect* area, const PF_Point* origin, void* refcon, PixFn<P> fn,
                     PF_EffectWorld* dst) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // rec gathers the call's arguments. finish sets its result and appends it to impl->iterates on
  // every return path, including a reported failure and bad arguments.
  IterateRecord rec{};
  rec.suite = which;
  rec.progress_base = base;
  rec.progress_final = final_;
  if (area != nullptr) rec.area = *area;
  if (origin != nullptr) rec.origin = *origin;
  rec.refcon = refcon;
  auto finish = [&](PF_Err e) {
    rec.result = e;
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->iterates.push_back(rec);
    return e;
  };
  PF_Err err;
  if (impl->Hit(which, &err)) return finish(err);
  if (area == nullptr || fn == nullptr || dst == nullptr) return finish(PF_Err_BAD_CALLBACK_PARAM);

  // origin shifts the source: output pixel (x, y) reads source pixel (x + h, y + v).
  const long long oh = origin != nullptr ? origin->h : 0;
  const long long ov = origin != nullptr ? origin->v : 0;
  // fn is called once per row, always at x = area->left.
  const long long x = area->left;
  std::vector<A_long> rows;
  // Rows are clamped to [0, dst->height). Rows whose destination pixel, or shifted source pixel,
  // falls outside its world are skipped, not failed. For example, top -5 and bottom 3 on a 10-row
  // world give rows 0, 1 and 2.
  const long long top = std::max<long long>(area->top, 0);
  const long long bottom = std::min<long long>(area->bottom, dst->height);
  for (long long y = top; y < bottom; ++y) {
    if (!Inside(dst, x, y)) continue;
    if (src != nullptr && !Inside(src, x + oh, y + ov)) continue;
    rows.push_back(A_long(y));
  }

  // Rows go out in runs, one run at a time to whichever thread is free, so
  // that rows whose cost sits in one part of the frame still spread over
  // every thread; about kRunsPerThread runs per thread keep the hand-out
  // cheap against the rows' work. Participant p's first run is run p, so
  // every participating thread renders rows. Once a row fails, no row after
  // it starts: every row before the first failing one still runs, whatever
  // the timing, and its error is the one returned, as in a render in order.
  constexpr size_t kRunsPerThread = 64;
  const size_t n_rows = rows.size();
  // Worked case with 8 threads and 100000 rows: run = 100000 / 512 = 195, so n_runs = 513. With
  // 1000 rows, run is 1 and there are 1000 runs. With 3 rows, only 3 threads take part. With 0
  // rows, one participant finds no runs.
  const size_t n_threads = std::max<size_t>(1, std::min<size_t>(size_t(impl->threads()), n_rows));
  const size_t run = std::max<size_t>(1, n_rows / (n_threads * kRunsPerThread));
  const size_t n_runs = (n_rows + run - 1) / run;
  // Starts at n_threads because runs 0 to n_threads - 1 are each participant's implicit first run.
  // Since n_threads never exceeds n_rows, there are always at least that many runs.
  std::atomic<size_t> next_run{n_threads};
  // Holds the lowest row index known to have failed so far.
  std::atomic<size_t> first_failed{SIZE_MAX};  // index into rows
  // One cache line each: a participant's record is written by its thread alone.
  struct alignas(64) Part {
    int called = 0;
    size_t failed = SIZE_MAX;
    PF_Err err = PF_Err_NONE;
    std::thread::id id;
  };
  std::vector<Part> parts(n_threads);
  auto work = [&](int p) {
    Part& me = parts[size_t(p)];
    me.id = std::this_thread::get_id();
    // After the first run, each fetch_add hands this thread a run index no other thread receives.
    for (size_t r = size_t(p); r < n_runs; r = next_run.fetch_add(1, std::memory_order_relaxed)) {
      const size_t end = std::min(n_rows, (r + 1) * run);
      for (size_t i = r * run; i < end; ++i) {
        // Only rows after the lowest known failure are abandoned. Lower rows keep running, since
        // one of them may fail too and must become the reported error.
        if (i > first_failed.load(std::memory_order_relaxed)) return;
        const A_long y = rows[i];
        P* in = src != nullptr ? PixelOf<P>(src, x + oh, y + ov) : nullptr;
        P* out = PixelOf<P>(dst, x, y);
        ++me.called;
        const PF_Err e = fn(refcon, A_long(x), y, in, out);
        if (e != PF_Err_NONE) {
          me.failed = i;
          me.err = e;
          // Lowers first_failed to i only while i is below the stored value. A failed
          // compare_exchange_weak reloads seen, so if row 40 and row 12 fail at the same time, 12
          // ends up stored.
          size_t seen = first_failed.load(std::memory_order_relaxed);
          while (i < seen &&
                 !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
          }
          return;
        }
      }
    }
  };
  // parts is read only after pool.Run, once every participant has finished.
  impl->pool.Run(int(n_threads), work);
  std::vector<std::thread::id> ids;
  PF_Err result = PF_Err_NONE;
  size_t result_row = SIZE_MAX;
  // Calls are summed across participants. Threads are counted by distinct id among participants
  // that called fn, so two participants on one thread count once. The reported error is the one
  // from the lowest failing row.
  for (const Part& pt : parts) {
    rec.rows_called += pt.called;
    if (pt.called > 0 && std::find(ids.begin(), ids.end(), pt.id) == ids.end())
      ids.push_back(pt.id);
    if (pt.failed < result_row) {
      result_row = pt.failed;
      result = pt.err;
    }
  }
  rec.threads_used = int(ids.size());
  return finish(result);
}

PF_Err Iterate8(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src, const PF_LRect* area,
                const PF_Point* origin, void* refcon, PF_IteratePixel8Func fn,
                PF_EffectWorld* dst) {
  return IterateOrigin<PF_Pixel>(Callback::kIterate8, base, final_, src, area, origin, refcon, fn,
                                 dst);
}
PF_Err Iterate16(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src, const PF_LRect* area,
                 const PF_Point* origin, void* refcon, PF_IteratePixel16Func fn,
                 PF_EffectWorld* dst) {
  return IterateOrigin<PF_Pixel16>(Callback::kIterate16, base, final_, src, area, origin, refcon,
                                   fn, dst);
}
PF_Err IterateFloat(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src,
                    const PF_LRect* area, const PF_Point* origin, void* refcon,
                    PF_IteratePixelFloatFunc fn, PF_EffectWorld* dst) {
  return IterateOrigin<PF_PixelFloat>(Callback::kIterateFloat, base, final_, src, area, origin,
                                      refcon, fn, dst);
}

// ---------------------------------------------------------------------------
// Sampling: the host's own bilinear sampling at (x / 65536, y / 65536), by
// memory lanes (a BGRA world comes back in its own order). Pixels outside
// the world count as transparent black.
// ---------------------------------------------------------------------------
template <class Lane>
void SampleLanes(const PF_EffectWorld* w, PF_Fixed fx, PF_Fixed fy, bool nearest, Lane out[4]) {
  // The 16.16 coordinates become pixel positions; for example, 98304 is 1.5.
  const double x = double(fx) / 65536.0;
  const double y = double(fy) / 65536.0;
  auto lane = [&](long long px, long long py, int c) -> double {
    if (!Inside(w, px, py)) return 0.0;
    return double(PixelOf<Lane[4]>(w, px, py)[0][c]);
  };
  double v[4];
  if (nearest) {
    // Nearest rounds halves upward: 1.5 picks pixel 2 and -0.5 picks pixel 0.
    const long long px = (long long)std::floor(x + 0.5), py = (long long)std::floor(y + 0.5);
    for (int c = 0; c < 4; ++c) v[c] = lane(px, py, c);
  } else {
    // Example: at x = 1.25, y = 0, the top row gives 0.75 of pixel 1 plus 0.25 of pixel 2. Since
    // ay is 0, the bottom row adds nothing.
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double ax = x - x0, ay = y - y0;
    const long long ix = (long long)x0, iy = (long long)y0;
    for (int c = 0; c < 4; ++c) {
      const double top = lane(ix, iy, c) * (1.0 - ax) + lane(ix + 1, iy, c) * ax;
      const double bot = lane(ix, iy + 1, c) * (1.0 - ax) + lane(ix + 1, iy + 1, c) * ax;
      v[c] = top * (1.0 - ay) + bot * ay;
    }
  }
  for (int c = 0; c < 4; ++c) {
    if constexpr (std::is_floating_point<Lane>::value) {
      out[c] = static_cast<Lane>(v[c]);
    } else {
      // hi is the lane's all-ones value, 255 for 8-bit and 65535 for 16-bit. Values are rounded to
      // nearest and clamped into [0, hi]; float lanes pass through unclamped.
      const double hi = double(Lane(~Lane(0)));
      out[c] = static_cast<Lane>(std::clamp(std::nearbyint(v[c]), 0.0, hi));
    }
  }
}

template <class Lane, class Pixel>
PF_Err Sample(Callback which, bool nearest, PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
              const PF_SampPB* pb, Pixel* dst) {
  static_assert(sizeof(Pixel) == 4 * sizeof(Lane), "pixel of four lanes");
  Host::Impl* impl = ImplOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  // The call is logged with its coordinates and source before either the reported failure or the
  // argument checks can end it.
  const bool fail = impl->Hit(which, &err);
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->samples.push_back(SampleCall{which, x, y, pb != nullptr ? pb->src : nullptr});
  }
  if (fail) return err;
  if (pb == nullptr || pb->src == nullptr || dst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Lane lanes[4];
  SampleLanes<Lane>(pb->src, x, y, nearest, lanes);
  std::memcpy(dst, lanes, sizeof(lanes));
  return PF_Err_NONE;
}

PF_Err Nn8(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
  // The area samplers below use the same bilinear point sample as the subpixel ones; they differ
  // only in the callback tag logged and failed on.
  return Sample<A_u_char>(Callback::kOtherSample, true, r, x, y, pb, d);
}
PF_Err Sub8(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
  return Sample<A_u_char>(Callback::kSubpixelSample8, false, r, x, y, pb, d);
}
PF_Err Area8(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
  return Sample<A_u_char>(Callback::kOtherSample, false, r, x, y, pb, d);
}
PF_Err Nn16(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
  return Sample<A_u_short>(Callback::kOtherSample, true, r, x, y, pb, d);
}
PF_Err Sub16(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
  return Sample<A_u_short>(Callback::kSubpixelSample16, false, r, x, y, pb, d);
}
PF_Err Area16(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
  return Sample<A_u_short>(Callback::kOtherSample, false, r, x, y, pb, d);
}
PF_Err NnF(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
  return Sample<float>(Callback::kOtherSample, true, r, x, y, pb, d);
}
PF_Err SubF(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
  return Sample<float>(Callback::kSubpixelSampleFloat, false, r, x, y, pb, d);
}
PF_Err AreaF(PF_ProgPtr r, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
  return Sample<float>(Callback::kOtherSample, false, r, x, y, pb, d);
}

// ---------------------------------------------------------------------------
// Smart rendering
// ---------------------------------------------------------------------------
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* result) {
  Host::Impl* impl = ImplOf(effect_ref);
  CallFrame* f = FrameOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  const bool fail = impl->Hit(Callback::kCheckoutLayer, &err);
  {
    CheckoutLayerCall c{};
    c.index = index;
    c.checkout_id = checkout_id;
    if (req != nullptr) c.request = *req;
    c.what_time = what_time;
    c.time_step = time_step;
    c.time_scale = time_scale;
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->checkout_layers.push_back(c);
  }
  if (fail) return err;
  if (f == nullptr || req == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // max(1, ...) lets index 0, the input layer, pass even when the frame has no parameters.
  if (index < 0 || index >= std::max(1, f->params.size())) return PF_Err_INVALID_INDEX;
  // A missing world gives 0 by 0 bounds, so any request clips to the empty rectangle.
  const World* w = index == 0 ? f->layer0 : f->params.layer(index);
  const A_long lw = w != nullptr ? w->width() : 0;
  const A_long lh = w != nullptr ? w->height() : 0;
  *result = PF_CheckoutResult{};
  result->max_result_rect = PF_LRect{0, 0, lw, lh};
  // The request is clipped to the layer. On a 40 by 30 layer, {-10, -10, 50, 50} becomes {0, 0,
  // 40, 30}. {50, 0, 60, 10} has left 50 at or past right 40, so it becomes all zeros.
  PF_LRect r{std::max(req->rect.left, 0), std::max(req->rect.top, 0), std::min(req->rect.right, lw),
             std::min(req->rect.bottom, lh)};
  if (r.left >= r.right || r.top >= r.bottom) r = PF_LRect{0, 0, 0, 0};
  result->result_rect = r;
  result->par = PF_RationalScale{1, 1};
  result->ref_width = lw;
  result->ref_height = lh;
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long, PF_EffectWorld** pixels) {
  Host::Impl* impl = ImplOf(effect_ref);
  CallFrame* f = FrameOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kCheckoutLayerPixels, &err)) return err;
  if (f == nullptr || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (f->layer_pixels == nullptr) {
    *pixels = nullptr;
    return PF_Err_NONE;
  }
  // The definition is copied into the frame and the plug-in gets a pointer to that copy. A second
  // checkout overwrites the same copy. With no layer pixels, the call succeeds and returns null.
  f->layer_pixels_def = *f->layer_pixels->def();
  *pixels = &f->layer_pixels_def;
  return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long) {
  Host::Impl* impl = ImplOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kCheckinLayerPixels, &err)) return err;
  // The checkout id is ignored, and nothing is recorded beyond Hit.
  return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  Host::Impl* impl = ImplOf(effect_ref);
  CallFrame* f = FrameOf(effect_ref);
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  if (impl->Hit(Callback::kCheckoutOutput, &err)) return err;
  if (f == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (f->output_world == nullptr) {
    *output = nullptr;
    return PF_Err_NONE;
  }
  // Like the layer pixels, the output definition is copied into frame storage and handed out by
  // pointer; a frame without an output world returns null with success.
  f->output_def = *f->output_world->def();
  *output = &f->output_def;
  return PF_Err_NONE;
}

// ---------------------------------------------------------------------------
// Suites
// ---------------------------------------------------------------------------
const PF_PixelFormatSuite1 kPixelFormatSuite = {AddSupportedPixelFormat, ClearSupportedPixelFormats,
                                                PrGetPixelFormat};
const PF_WorldSuite2 kWorldSuite = {WorldGetPixelFormat};
const PF_HandleSuite2 kHandleSuite = {NewHandle,     LockHandle,    UnlockHandle,
                                      DisposeHandle, GetHandleSize, ResizeHandle};
const AEGP_UtilitySuite7 kUtilitySuite = {RegisterWithAEGP};
const PF_ANSICallbacksSuite1 kAnsiSuite = {Sprintf, Strcpy};
const PF_Iterate8Suite1 kIterate8Suite = {Iterate8};
const PF_iterate16Suite1 kIterate16Suite = {Iterate16};
const PF_iterateFloatSuite1 kIterateFloatSuite = {IterateFloat};
const PF_Sampling8Suite1 kSampling8Suite = {Nn8, Sub8, Area8};
const PF_Sampling16Suite1 kSampling16Suite = {Nn16, Sub16, Area16};
const PF_SamplingFloatSuite1 kSamplingFloatSuite = {NnF, SubF, AreaF};

struct SuiteEntry {
  const char* name;
  A_long version;
  const void* suite;
};
const SuiteEntry kSuites[] = {
    {kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &kPixelFormatSuite},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite},
    {kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtilitySuite},
    {kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite},
    {kPFIterate8Suite, kPFIterate8SuiteVersion1, &kIterate8Suite},
    {kPFIterate16Suite, kPFIterate16SuiteVersion1, &kIterate16Suite},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &kIterateFloatSuite},
    {kPFSampling8Suite, kPFSampling8SuiteVersion1, &kSampling8Suite},
    {kPFSampling16Suite, kPFSampling16SuiteVersion1, &kSampling16Suite},
    {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1, &kSamplingFloatSuite},
};

// Both name and version must match exactly, so another version of a listed suite counts as not
// found.
const SuiteEntry* FindSuite(const std::string& name, A_long version) {
  for (const SuiteEntry& e : kSuites)
    if (name == e.name && version == e.version) return &e;
  return nullptr;
}

SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
  Host::Impl* impl = Cur();
  // *suite is cleared first, so every failing path leaves the caller holding null.
  if (suite != nullptr) *suite = nullptr;
  if (impl == nullptr) return kSPSuiteNotFoundError;
  PF_Err err;
  const bool fail = impl->Hit(Callback::kAcquireSuite, &err);
  const std::string key = name != nullptr ? name : "";
  std::lock_guard<std::mutex> lock(impl->mu);
  // An entry is created on first use, even for unknown names or failing calls. attempts counts
  // every call, while acquires counts only successes.
  SuiteCount& c = impl->suites[key];
  ++c.attempts;
  if (fail) return err;
  if (suite == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const SuiteEntry* e = FindSuite(key, version);
  // A name in missing reports not found although it is listed. A name in nulls succeeds and counts
  // as acquired, yet hands back a null suite.
  if (e == nullptr || impl->missing.count(key) != 0) return kSPSuiteNotFoundError;
  ++c.acquires;
  if (impl->nulls.count(key) == 0) *suite = e->suite;
  return PF_Err_NONE;
}

SPErr ReleaseSuite(const char* name, A_long version) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return kSPBadReleaseError;
  PF_Err err;
  const bool fail = impl->Hit(Callback::kReleaseSuite, &err);
  const std::string key = name != nullptr ? name : "";
  std::lock_guard<std::mutex> lock(impl->mu);
  auto it = impl->suites.find(key);
  // A release is rejected for a name never asked for, for one already released as often as it was
  // acquired, or for an unknown version. A release that passes these checks is counted before
  // Hit's error is returned.
  if (it == impl->suites.end() || it->second.acquires <= it->second.releases ||
      FindSuite(key, version) == nullptr) {
    ++impl->bad_releases;
    return kSPBadReleaseError;
  }
  ++it->second.releases;
  return fail ? err : PF_Err_NONE;
}

}  // namespace

// These three tables sit outside the anonymous namespace so other host code can hand them to
// plug-ins.
const PF_InteractCallbacks kInteract = {CheckoutParam, CheckinParam, AddParam};
PF_PreRenderCallbacks kPreRender = {CheckoutLayer};
PF_SmartRenderCallbacks kSmartRender = {CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};

// Wires the handle and ANSI callbacks into utils and the suite functions into basic; the same
// handle and ANSI functions are also reachable through their suites.
void Install(Host::Impl* impl) {
  impl->utils.host_new_handle = NewHandle;
  impl->utils.host_lock_handle = LockHandle;
  impl->utils.host_unlock_handle = UnlockHandle;
  impl->utils.host_dispose_handle = DisposeHandle;
  impl->utils.host_get_handle_size = GetHandleSize;
  impl->utils.host_resize_handle = ResizeHandle;
  impl->utils.ansi.strcpy = Strcpy;
  impl->utils.ansi.sprintf = Sprintf;
  impl->basic.AcquireSuite = AcquireSuite;
  impl->basic.ReleaseSuite = ReleaseSuite;
}

PF_Err Registration(void* in_ptr, const A_char* name, const A_char* match_name,
                    const A_char* category, const A_char* entry_point_name, A_long kind,
                    A_long api_version, A_long api_subversion, A_long reserved_info) {
  Host::Impl* impl = Cur();
  if (impl == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err;
  // The registration is recorded even when Hit reports a failure; that error is returned only
  // afterwards.
  const bool fail = impl->Hit(Callback::kRegistration, &err);
  simhost::Registration r;
  r.in_ptr = in_ptr;
  r.name = SafeText(name, 4096);
  r.match_name = SafeText(match_name, 4096);
  r.category = SafeText(category, 4096);
  r.entry_point_name = SafeText(entry_point_name, 4096);
  r.kind = kind;
  r.api_version = api_version;
  r.api_subversion = api_subversion;
  r.reserved_info = reserved_info;
  // Only the plug-in currently registering receives the record; with none, the record is dropped.
  PluginState* p = impl->registering;
  if (p != nullptr) {
    std::lock_guard<std::mutex> lock(p->mu);
    p->registrations.push_back(r);
  }
  return fail ? err : PF_Err_NONE;
}

// Each of the 32 bytes in both guard runs must still hold the guard value.
bool HandleGuardsIntact(const HandleRec* rec) {
  for (size_t i = 0; i < kGuard; ++i)
    if (rec->raw[i] != kGuardByte || rec->raw[kGuard + rec->size + i] != kGuardByte) return false;
  return true;
}

// The caller must already have taken rec out of the handles map; both the malloc'd bytes and the
// record itself are released here.
void FreeHandle(HandleRec* rec) {
  std::free(rec->raw);
  delete rec;
}

}  // namespace cb
}  // namespace simhost
