// qv-Mapvex Pro row kernels for baseline x86-64 (SSE2): two pixels at a time.
// No flags of its own: the namespace is the baseline one, lanes_base.
#include "uv_remap/pro/lane_kernel.h"
#include "uv_remap/pro/row_kernels.h"
#include "uv_remap/pro/table_rows.h"

namespace uvremap_pro {

const RowKernels kRowKernelsBaseline = {&QV_LANES::RowFloat<shell::QV_LANES::Lanes<2>>,
                                        &QV_LANES::Row16<shell::QV_LANES::Lanes<2>>,
                                        &QV_LANES::Row8<shell::QV_LANES::Lanes<2>>,
                                        &QV_LANES::RowBgra8<shell::QV_LANES::Lanes<2>>,
                                        &QV_LANES::RowBgraFloat<shell::QV_LANES::Lanes<2>>,
                                        &QV_LANES::RowTable8<shell::QV_LANES::Lanes<2>>};

}  // namespace uvremap_pro
