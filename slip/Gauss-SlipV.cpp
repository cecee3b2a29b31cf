// Gauss-SlipV: a Gaussian slip-velocity pulse, its integral, derivative and
// amplitude spectrum, written to Gauss_Slip.csv and Gauss_Amp.csv.
#include "slip.h"
#include "textio.h"

namespace {
void driver() { slip::run_driver(); }
}  // namespace

int main(int argc, char** argv) { textio::startup(argc, argv, driver); }
