// The one place that chooses the kernel set.
#include "vornswprocess_kernels.h"

namespace Vorn {
namespace Kernels {

const KernelSet& ActiveKernels() {
    return ScalarKernels();
}

}  // namespace Kernels
}  // namespace Vorn
