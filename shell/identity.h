// The Identity of an effect (shell/effect.h): what GlobalSetup,
// PluginDataEntryFunction and the resource generator tell the host about it.
// An effect's settings.h expands
//
//   QV_EFFECT_IDENTITY(out_flags, out_flags2, number_of_parameters);
//
// inside its namespace, which must define the constants the names and the
// version come from:
//   EFFECT_NAME, EFFECT_MATCH_NAME, EFFECT_CATEGORY, EFFECT_DESCRIPTION
//     (const char*), EFFECT_VERSION_MAJOR, EFFECT_VERSION_MINOR (A_long).
// The version the host sees is build 0 of major.minor at the development
// stage. The parameter count includes the input layer.
#pragma once

#include "host_api/effect_api.h"

#define QV_EFFECT_IDENTITY(OUT_FLAGS, OUT_FLAGS2, NUM_PARAMS)                           \
  struct Identity {                                                                     \
    static constexpr const char* kName = EFFECT_NAME;                                   \
    static constexpr const char* kMatchName = EFFECT_MATCH_NAME;                        \
    static constexpr const char* kCategory = EFFECT_CATEGORY;                           \
    static constexpr const char* kDescription = EFFECT_DESCRIPTION;                     \
    static constexpr A_long kVersionMajor = EFFECT_VERSION_MAJOR;                       \
    static constexpr A_long kVersionMinor = EFFECT_VERSION_MINOR;                       \
    static constexpr A_u_long kMyVersion =                                              \
        PF_VERSION(EFFECT_VERSION_MAJOR, EFFECT_VERSION_MINOR, 0, PF_Stage_DEVELOP, 0); \
    static constexpr PF_OutFlags kOutFlags = (OUT_FLAGS);                               \
    static constexpr PF_OutFlags2 kOutFlags2 = (OUT_FLAGS2);                            \
    static constexpr A_long kNumParams = (NUM_PARAMS);                                  \
  }
