// Scoped access to the host's suites: a suite is acquired through the basic
// suite the first time it is asked for and every suite acquired is released
// when the handler is destroyed. A missing basic suite, or a suite the host
// can't supply, raises PF_Err_BAD_CALLBACK_PARAM (516) as an exception of
// type PF_Err.
#pragma once

#include "host_api/suites.h"

class AEGP_SuiteHandler {
 public:
  explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : basic_(basic) {
    if (basic_ == nullptr) throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
  }
  ~AEGP_SuiteHandler() { ReleaseAll(); }

  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  const PF_HandleSuite2* HandleSuite2() {
    return Get<PF_HandleSuite2>(kHandle, kPFHandleSuite, kPFHandleSuiteVersion2);
  }
  const AEGP_UtilitySuite7* UtilitySuite7() {
    return Get<AEGP_UtilitySuite7>(kUtility, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
  }
  const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() {
    return Get<PF_ANSICallbacksSuite1>(kANSI, kPFANSISuite, kPFANSISuiteVersion1);
  }
  const PF_Iterate8Suite1* Iterate8Suite1() {
    return Get<PF_Iterate8Suite1>(kIterate8, kPFIterate8Suite, kPFIterate8SuiteVersion1);
  }
  const PF_iterate16Suite1* Iterate16Suite1() {
    return Get<PF_iterate16Suite1>(kIterate16, kPFIterate16Suite, kPFIterate16SuiteVersion1);
  }
  const PF_iterateFloatSuite1* IterateFloatSuite1() {
    return Get<PF_iterateFloatSuite1>(kIterateFloat, kPFIterateFloatSuite,
                                      kPFIterateFloatSuiteVersion1);
  }
  const PF_Sampling8Suite1* Sampling8Suite1() {
    return Get<PF_Sampling8Suite1>(kSampling8, kPFSampling8Suite, kPFSampling8SuiteVersion1);
  }
  const PF_Sampling16Suite1* Sampling16Suite1() {
    return Get<PF_Sampling16Suite1>(kSampling16, kPFSampling16Suite, kPFSampling16SuiteVersion1);
  }
  const PF_SamplingFloatSuite1* SamplingFloatSuite1() {
    return Get<PF_SamplingFloatSuite1>(kSamplingFloat, kPFSamplingFloatSuite,
                                       kPFSamplingFloatSuiteVersion1);
  }

 private:
  enum Slot {
    kHandle,
    kUtility,
    kANSI,
    kIterate8,
    kIterate16,
    kIterateFloat,
    kSampling8,
    kSampling16,
    kSamplingFloat,
    kSlotCount
  };

  struct Entry {
    const void* suite = nullptr;
    const char* name = nullptr;
    A_long version = 0;
  };

  template <class Suite>
  const Suite* Get(Slot slot, const char* name, A_long version) {
    Entry& e = entries_[slot];
    if (e.suite == nullptr) {
      const void* suite = nullptr;
      const SPErr err = basic_->AcquireSuite(name, version, &suite);
      if (err != 0 || suite == nullptr) {
        // An acquire that reported success without a suite still holds one.
        if (err == 0) basic_->ReleaseSuite(name, version);
        throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
      }
      e.suite = suite;
      e.name = name;
      e.version = version;
    }
    return static_cast<const Suite*>(e.suite);
  }

  void ReleaseAll() noexcept {
    for (Entry& e : entries_) {
      if (e.suite != nullptr) {
        basic_->ReleaseSuite(e.name, e.version);
        e.suite = nullptr;
      }
    }
  }

  const SPBasicSuite* basic_;
  Entry entries_[kSlotCount];
};

// dst becomes the smallest rectangle that holds both; an empty dst becomes
// src, an empty src leaves dst unchanged.
inline void UnionLRect(const PF_LRect* src, PF_LRect* dst) {
  const bool src_empty = src->left >= src->right || src->top >= src->bottom;
  const bool dst_empty = dst->left >= dst->right || dst->top >= dst->bottom;
  if (src_empty) return;
  if (dst_empty) {
    *dst = *src;
    return;
  }
  if (src->left < dst->left) dst->left = src->left;
  if (src->top < dst->top) dst->top = src->top;
  if (src->right > dst->right) dst->right = src->right;
  if (src->bottom > dst->bottom) dst->bottom = src->bottom;
}
