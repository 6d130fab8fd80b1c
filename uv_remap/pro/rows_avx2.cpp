// qv-Mapvex Pro row kernels for AVX2 (compiled with -mavx2, without FMA): four pixels at a time.
// The unit's own compile flags are set in CMakeLists.txt.
#define QV_LANES lanes_avx2
#include "uv_remap/pro/lane_kernel.h"
#include "uv_remap/pro/row_kernels.h"
#include "uv_remap/pro/table_rows.h"

namespace uvremap_pro {

const RowKernels kRowKernelsAvx2 = {&QV_LANES::RowFloat<shell::QV_LANES::Lanes<4>>,
                                    &QV_LANES::Row16<shell::QV_LANES::Lanes<4>>,
                                    &QV_LANES::Row8<shell::QV_LANES::Lanes<4>>,
                                    &QV_LANES::RowBgra8<shell::QV_LANES::Lanes<4>>,
                                    &QV_LANES::RowBgraFloat<shell::QV_LANES::Lanes<4>>,
                                    &QV_LANES::RowTable8<shell::QV_LANES::Lanes<4>>};

}  // namespace uvremap_pro
